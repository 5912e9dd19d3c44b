/*
 * Turns the bench's command line into a BenchOptions, starting from the defaults and applying each
 * name-value pair in order, so a repeated option keeps its last value. Every option but --help
 * takes exactly one value. Parsing ends with no options and the usage text in `message` on any of
 * these: a missing value, an unknown name, a number that does not parse or is out of range, or an
 * unknown --only word.
 */
#include "BenchOptions.h"

#include <charconv>
#include <string_view>

namespace velloran::bench {

namespace {

// Shown on --help and appended to every error message.
constexpr const char* Usage =
    "usage: velloran_bench [--rounds N]\n"
    "                      [--only check|listing|drives|stalls|throttled|verify|progress|map|\n"
    "                              device]\n"
    "                      [--block N] [--check-files N] [--check-mib N]\n"
    "                      [--listing-files N] [--listing-folders N]\n"
    "Prints one 'name: value' line per figure on standard output, progress on standard error.\n"
    "--rounds N: at least N rounds; a comparison of short runs gets more, up to 5N, within 5 s.\n"
    "Defaults: 5 rounds; 256 MiB in 64 files checked at 512 and at 65,536 bytes (--block N:\n"
    "only at N); 100,000 files in 1,000 folders; the throttled check (40 MiB at 22 MB/s through\n"
    "the fault file system, up to 3 rounds) is skipped without FUSE; the check files again,\n"
    "with and without a SHA256SUMS of them verified at 65,536 bytes; at 512 bytes with\n"
    "and without the picture of the run open; in map mode and not at 65,536 bytes; and a\n"
    "64 MiB file with 50 bad ranges read in map mode (skipped without FUSE); an image of the\n"
    "check files checked through a loop device against bare direct reads of its files' sectors,\n"
    "and one with bad sectors read in map mode (skipped without loop devices and FUSE).\n";

// Accepts only text that from_chars consumes whole as a T not below `least`: with least 1, "12"
// gives 12, while "12x", "", "0", "-3", "+5" and overflowing text fail and leave `value`
// untouched.
template <class T> bool toNumber(std::string_view text, T& value, T least)
{
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size() || parsed < least)
        return false;
    value = parsed;
    return true;
}

}  // namespace

std::optional<BenchOptions> parseOptions(int argc, char** argv, std::string& message)
{
    BenchOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Ends parsing at once wherever it appears, with only the usage as the message.
        if (name == "--help" || name == "-h") {
            message = Usage;
            return std::nullopt;
        }
        // Checked before the value is taken, so a trailing lone name such as "--rounds" is
        // reported instead of reading past argv.
        if (i + 1 >= argc) {
            message = std::string("missing value after ") + argv[i] + "\n" + Usage;
            return std::nullopt;
        }
        // Pre-increment consumes the value, so the loop's own increment moves to the next name.
        const std::string_view value = argv[++i];
        bool ok = true;
        if (name == "--rounds")
            ok = toNumber(value, options.rounds, 1);
        else if (name == "--block") {
            // One --block replaces both default sizes with the single given one; resize keeps the
            // first element, which the parse then overwrites.
            options.blockSizes.resize(1);
            // The program reads blocks of up to 64 MiB.
            ok = toNumber(value, options.blockSizes[0], 1) &&
                 options.blockSizes[0] <= 64 * 1024 * 1024;
        } else if (name == "--check-files")
            ok = toNumber(value, options.checkFiles, 1);
        else if (name == "--check-mib")
            ok = toNumber<std::int64_t>(value, options.checkMiB, 1);
        else if (name == "--listing-files")
            // Beyond the file table's 100,000 the listing stops with a message of its own.
            ok = toNumber(value, options.listingFiles, 1) && options.listingFiles <= 100000;
        else if (name == "--listing-folders")
            ok = toNumber(value, options.listingFolders, 1);
        else if (name == "--only" &&
                 (value == "check" || value == "listing" || value == "drives" ||
                  value == "stalls" || value == "throttled" || value == "verify" ||
                  value == "progress" || value == "map" || value == "device")) {
            // Each --only word turns its own part on and every other part off, so a later --only
            // wholly replaces an earlier one: "--only map --only device" runs only the device
            // part. Any word not in the list reaches the final else and fails.
            options.check = value == "check";
            options.listing = value == "listing";
            options.drives = value == "drives";
            options.stalls = value == "stalls";
            options.throttled = value == "throttled";
            options.verify = value == "verify";
            options.progress = value == "progress";
            options.map = value == "map";
            options.device = value == "device";
        } else
            ok = false;
        // Every failure shares one message naming the option and its value, e.g. "bad argument:
        // --rounds 0".
        if (!ok) {
            message =
                "bad argument: " + std::string(name) + " " + std::string(value) + "\n" + Usage;
            return std::nullopt;
        }
    }
    // With no arguments this is the defaults unchanged.
    return options;
}

}  // namespace velloran::bench
