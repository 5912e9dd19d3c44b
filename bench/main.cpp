// Times the real program (the Qt main window offscreen, the Linux file services) against bare
// system-call loops on the same generated trees, alternating the two in each round so that drift
// of the disk or the machine hits both alike. Prints "name: value" lines; see the Performance
// section of README.md.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Baselines.h"
#include "BenchOptions.h"
#include "BenchSession.h"
#include "Interrupt.h"
#include "Stats.h"
#include "StuckMediumBench.h"
#include "TreeGenerator.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/KernelMountWatch.h"
#include "platform/linux/LinuxDigests.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/MountInfo.h"
#include "support/Command.h"
#include "support/DiscImage.h"
#include "support/DrivePaths.h"
#include "support/LoopDevice.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#if VELLORAN_BENCH_FAULTFS
#include "support/FaultMount.h"
#endif

namespace velloran::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double MiB = 1024.0 * 1024.0;
constexpr double RoundBudgetSeconds = 5;

void report(const std::string& name, double value, int decimals)
{
    std::printf("%s: %.*f\n", name.c_str(), decimals, value);
    std::fflush(stdout);
}

void progress(const std::string& text) { std::fprintf(stderr, "[bench] %s\n", text.c_str()); }

double timed(const std::function<void()>& body)
{
    const Clock::time_point start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whichever runs second meets the disk and the caches as the first left them: take turns.
void alternate(int round, const std::function<void()>& program,
               const std::function<void()>& baseline)
{
    if (round % 2 == 0) {
        program();
        baseline();
    } else {
        baseline();
        program();
    }
}

// At least `least` rounds; a comparison of short runs gets more, up to five times as many, until
// it has taken `budgetSeconds`: a median of a few tenth-of-a-second runs rides on the noise.
int runRounds(int least, double budgetSeconds, const std::function<void(int)>& oneRound)
{
    const Clock::time_point start = Clock::now();
    int round = 0;
    while (round < least ||
           (round < 5 * least &&
            std::chrono::duration<double>(Clock::now() - start).count() < budgetSeconds))
        oneRound(round++);
    return round;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(a[i] / b[i]);
    return out;
}

double maxOf(const std::vector<double>& values)
{
    double m = 0;
    for (double v : values)
        m = std::max(m, v);
    return m;
}

void expect(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// A side each of one round of a check against its bare loop, in the round's order: adds each
// side's seconds and gives the program's times.
RunTimes checkRound(int round, BenchSession& session, const GeneratedTree& tree,
                    const WalkResult& walk, std::int32_t block, std::vector<double>& program,
                    std::vector<double>& baseline)
{
    RunTimes times;
    alternate(
        round,
        [&] {
            times = session.run(block, false);
            expect(times.files == tree.files, "the listing missed files");
            program.push_back(times.checkSeconds);
        },
        [&] {
            std::int64_t bytes = 0;
            baseline.push_back(timed([&] { bytes = bareRead(walk.files, block); }));
            expect(bytes == tree.bytes, "the baseline did not read every byte");
        });
    return times;
}

// The check phases' files: --check-files of --check-mib together.
GeneratedTree writeCheckFiles(const BenchOptions& options, const std::filesystem::path& disc)
{
    const std::int64_t bytesEach = options.checkMiB * 1024 * 1024 / options.checkFiles;
    progress("writing " + std::to_string(options.checkFiles) + " files of " +
             std::to_string(bytesEach) + " bytes");
    return makeLargeFiles(disc, options.checkFiles, bytesEach);
}

// Checks of two sessions over the same files taking turns, after a warm-up of each: their
// seconds, and the rounds run.
struct TurnTimes {
    std::vector<double> first, second;
    int rounds = 0;
};
TurnTimes checksInTurns(const BenchOptions& options, const std::string& what, BenchSession& first,
                        BenchSession& second, std::int32_t block)
{
    progress("warm-up checks");
    first.run(block, false);
    second.run(block, false);
    TurnTimes times;
    times.rounds = runRounds(options.rounds, RoundBudgetSeconds, [&](int round) {
        progress(what + ", round " + std::to_string(round + 1));
        alternate(
            round, [&] { times.first.push_back(first.run(block, false).checkSeconds); },
            [&] { times.second.push_back(second.run(block, false).checkSeconds); });
    });
    return times;
}

void checkPhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    const std::filesystem::path disc = scratch / "large";
    const GeneratedTree tree = writeCheckFiles(options, disc);
    // The baseline reads the files in the order the listing finds them.
    const WalkResult walk = bareWalk(disc.string());
    expect(static_cast<std::int64_t>(walk.files.size()) == tree.files, "the walk missed files");

    BenchSession session(disc.string());
    progress("warm-up check");
    session.run(65536, false);

    for (const std::int32_t block : options.blockSizes) {
        const std::string tag = sizeTag(block);
        std::vector<double> program, baseline, stalls, closeToMessage;
        const int rounds = runRounds(options.rounds, RoundBudgetSeconds, [&](int round) {
            progress("check at " + tag + " bytes, round " + std::to_string(round + 1));
            const RunTimes t = checkRound(round, session, tree, walk, block, program, baseline);
            stalls.push_back(t.checkMaxStallMs);
            closeToMessage.push_back(t.lastCloseToMessageMs);
        });
        const double mib = static_cast<double>(tree.bytes) / MiB;
        report("check_" + tag + "_rounds", rounds, 0);
        report("check_" + tag + "_ratio", median(ratios(program, baseline)), 3);
        report("check_" + tag + "_seconds", median(program), 3);
        report("check_" + tag + "_mb_per_s", mib / median(program), 1);
        report("baseline_" + tag + "_seconds", median(baseline), 3);
        report("baseline_" + tag + "_mb_per_s", mib / median(baseline), 1);
        report("check_" + tag + "_max_ui_stall_ms", maxOf(stalls), 1);
        // Part of the program's time, after its last read: how long the closing message took.
        report("check_" + tag + "_last_close_to_message_ms", median(closeToMessage), 1);
        if (block == 512)
            report("max_ui_stall_ms", maxOf(stalls), 1);
    }
    report("peak_rss_after_large_checks_mb", peakRssMiB(), 1);
}

void listingPhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    const std::filesystem::path disc = scratch / "small";
    const std::string tag = sizeTag(options.listingFiles);
    progress("writing " + std::to_string(options.listingFiles) + " files in " +
             std::to_string(options.listingFolders) + " folders");
    const GeneratedTree tree = makeSmallFiles(disc, options.listingFiles, options.listingFolders);

    BenchSession session(disc.string());
    // Both sides then find the folders and their entries in the kernel's caches.
    progress("warm-up listing");
    session.run(512, true);
    bareWalk(disc.string());

    std::vector<double> program, baseline, stalls;
    const int rounds = runRounds(options.rounds, RoundBudgetSeconds, [&](int round) {
        progress("listing, round " + std::to_string(round + 1));
        alternate(
            round,
            [&] {
                const RunTimes t = session.run(512, true);
                expect(t.files == tree.files, "the listing missed files");
                program.push_back(t.listingSeconds);
                stalls.push_back(t.listingMaxStallMs);
            },
            [&] {
                WalkResult walk;
                baseline.push_back(timed([&] { walk = bareWalk(disc.string()); }));
                expect(static_cast<std::int64_t>(walk.files.size()) == tree.files,
                       "the walk missed files");
            });
    });
    report("listing_" + tag + "_rounds", rounds, 0);
    report("listing_" + tag + "_ratio", median(ratios(program, baseline)), 3);
    report("listing_" + tag + "_seconds", median(program), 3);
    report("listing_" + tag + "_files_per_s", static_cast<double>(tree.files) / median(program), 0);
    report("baseline_walk_" + tag + "_seconds", median(baseline), 3);
    report("listing_" + tag + "_max_ui_stall_ms", maxOf(stalls), 1);

    progress("full check of the " + std::to_string(tree.files) + " files");
    const RunTimes full = session.run(512, false);
    expect(full.files == tree.files, "the listing missed files");
    report("check_" + tag + "_files_seconds", full.checkSeconds, 3);
    report("check_" + tag + "_files_per_s", static_cast<double>(tree.files) / full.checkSeconds, 0);
    report("check_" + tag + "_files_max_ui_stall_ms", full.checkMaxStallMs, 1);
    // For information only, so one round: the same system calls on the same small files.
    const WalkResult walk = bareWalk(disc.string());
    std::int64_t bytes = 0;
    const double bare = timed([&] { bytes = bareRead(walk.files, 512); });
    expect(bytes == tree.bytes, "the baseline did not read every byte");
    report("baseline_read_" + tag + "_files_seconds", bare, 3);
    report("check_" + tag + "_files_ratio", full.checkSeconds / bare, 3);
    report("peak_rss_" + tag + "_mb", peakRssMiB(), 1);
}

// Microseconds per call of `body`, the median of five runs of `calls` calls.
double microsPerCall(int calls, const std::function<void()>& body)
{
    std::vector<double> runs;
    runs.reserve(5);
    for (int r = 0; r < 5; ++r)
        runs.push_back(timed([&] {
                           for (int i = 0; i < calls; ++i)
                               body();
                       }) *
                       1e6 / calls);
    return median(runs);
}

// Every use of a drive path asks the mount watch whether the table changed; reading the table at
// every use instead would cost what mount_table_read_us says. For information.
void drivesPhase(const std::filesystem::path& scratch)
{
    progress("resolving drive-letter paths");
    const std::filesystem::path file = scratch / "resolve.bin";
    test::writeFile(file, "x");
    const std::string drivePath = test::onDriveC(scratch) + "resolve.bin";
    SystemDriveSource source;
    LinuxFileServices files(source);
    KernelMountWatch watch;
    struct stat st {};
    report("mount_table_lines", static_cast<double>(readMountInfo("/proc/self/mountinfo").size()),
           0);
    report("mount_watch_check_us", microsPerCall(100000, [&] { watch.changed(); }), 3);
    report("mount_table_read_us",
           microsPerCall(2000, [&] { readMountInfo("/proc/self/mountinfo"); }), 3);
    report("drive_path_size_us", microsPerCall(100000, [&] { files.fileSize(drivePath); }), 3);
    report("bare_lstat_us", microsPerCall(100000, [&] { ::lstat(file.c_str(), &st); }), 3);
}

// A medium that never answers, and a listing full of entries that fail on their own: the window
// must stay live and abort and close must act at once.
void stallPhase(const std::filesystem::path& scratch)
{
    progress("a stuck read, a stuck copy and a stuck label");
    const StuckFigures stuck = measureStuckMedium(scratch);
    report("stuck_read_abort_ms", stuck.abortMs, 1);
    report("stuck_read_max_stall_ms", stuck.readStallMs, 1);
    report("stuck_copy_close_ms", stuck.closeMs, 1);
    report("stuck_copy_cancelled", stuck.copyCancelled ? 1 : 0, 0);
    report("stuck_label_max_stall_ms", stuck.labelStallMs, 1);
    report("stuck_label_refresh_ms", stuck.labelRefreshMs, 1);

    constexpr int Failing = 20000;
    const std::filesystem::path disc = scratch / "failing";
    progress("writing " + std::to_string(Failing) + " entries whose names hold a backslash");
    makeFailingEntries(disc, Failing);
    BenchSession session(disc.string());
    const RunTimes t = session.run(512, true);
    expect(t.files == 1, "the listing missed the one good file");
    report("failing_entries_20k_max_stall_ms", t.listingMaxStallMs, 1);
    report("failing_entries_20k_listing_seconds", t.listingSeconds, 3);
}

// Why the fault file system cannot serve a tree here, or nothing when it can.
std::optional<std::string> faultFsUnavailable()
{
#if VELLORAN_BENCH_FAULTFS
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return "cannot open /dev/fuse";
    ::close(fd);
    if (!test::findProgram("fusermount3") && !test::findProgram("fusermount"))
        return "no fusermount3 or fusermount on PATH (package fuse3)";
    return std::nullopt;
#else
    return "built without libfuse3 (package libfuse3-dev)";
#endif
}

// The whole tree through a medium that delivers a DVD's 22 MB/s: there the program must read as
// fast as the medium allows, whatever it does between blocks.
void throttledPhase([[maybe_unused]] const BenchOptions& options,
                    [[maybe_unused]] const std::filesystem::path& scratch)
{
    if (const auto whyNot = faultFsUnavailable()) {
        progress("throttled check skipped: " + *whyNot);
        std::printf("check_throttled_ratio: skipped\n");
        std::fflush(stdout);
        return;
    }
#if VELLORAN_BENCH_FAULTFS
    constexpr int Files = 10;
    constexpr std::int64_t BytesEach = std::int64_t{4} * 1024 * 1024;
    constexpr std::int32_t Block = 65536;
    const std::filesystem::path source = scratch / "throttled";
    progress("writing " + std::to_string(Files) + " files of " + std::to_string(BytesEach) +
             " bytes, served at 22 MB/s");
    const GeneratedTree tree = makeLargeFiles(source, Files, BytesEach);
    test::FaultMountOptions mountOptions;
    mountOptions.workParent = scratch;
    const test::FaultMount mount(source, "rate 22000000\n", mountOptions);
    const std::string disc = mount.mountPoint().string();
    const WalkResult walk = bareWalk(disc);
    expect(static_cast<std::int64_t>(walk.files.size()) == tree.files, "the walk missed files");

    std::vector<double> program, baseline;
    {
        BenchSession session(disc);
        // Each side takes about two seconds: a few rounds, not the budget of the fast checks.
        const int rounds = std::min(options.rounds, 3);
        for (int round = 0; round < rounds; ++round) {
            progress("throttled check, round " + std::to_string(round + 1));
            checkRound(round, session, tree, walk, Block, program, baseline);
        }
    }
    const double mib = static_cast<double>(tree.bytes) / MiB;
    report("check_throttled_ratio", median(ratios(program, baseline)), 3);
    report("check_throttled_mb_per_s", mib / median(program), 1);
    report("baseline_throttled_mb_per_s", mib / median(baseline), 1);
#endif
}

// SHA-256 of the files, as a SHA256SUMS at the disc's root names them.
void writeSha256Sums(const std::filesystem::path& disc, const WalkResult& walk)
{
    const LinuxDigests digests;
    std::string list;
    std::vector<char> block(std::size_t{1024} * 1024);
    for (const std::string& file : walk.files) {
        std::ifstream in(file, std::ios::binary);
        const auto digest = digests.make(DigestKind::Sha256);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            digest->add(block.data(), static_cast<std::size_t>(in.gcount()));
        list += digest->finish() + "  " + std::filesystem::relative(file, disc).string() + "\n";
    }
    std::ofstream(disc / "SHA256SUMS", std::ios::binary) << list;
}

// SHA-256 alone over bytes in memory, in the blocks the check reads: the hash's own speed.
double sha256MiBPerSecond()
{
    constexpr std::size_t Block = 65536;
    constexpr std::size_t Blocks = 4096;  // 256 MiB
    const std::vector<char> bytes(Block, 'v');
    const auto digest = LinuxDigests().make(DigestKind::Sha256);
    const double seconds = timed([&] {
        for (std::size_t i = 0; i < Blocks; ++i)
            digest->add(bytes.data(), bytes.size());
        digest->finish();
    });
    return static_cast<double>(Block * Blocks) / MiB / seconds;
}

// The check files once more with a SHA256SUMS of them at the root: a check that verifies every
// file in its read, against one that verifies none, both from the page cache.
void verifyPhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    constexpr std::int32_t Block = 65536;
    const std::filesystem::path disc = scratch / "verified";
    const GeneratedTree tree = writeCheckFiles(options, disc);
    writeSha256Sums(disc, bareWalk(disc.string()));

    BenchSession verifying(disc.string(), true);
    BenchSession plain(disc.string(), false);
    const TurnTimes times = checksInTurns(options, "verified check", verifying, plain, Block);
    std::int64_t matched = 0;
    for (const FileRecord& file : verifying.lastRun().files)
        matched += file.verification == Verification::Matches ? 1 : 0;
    expect(matched == tree.files, "the verifying check did not verify every file");

    report("verify_rounds", times.rounds, 0);
    report("verify_ratio", median(ratios(times.first, times.second)), 3);
    report("verify_check_mb_per_s", static_cast<double>(tree.bytes) / MiB / median(times.first), 1);
    report("sha256_mb_per_s", sha256MiBPerSecond(), 1);
}

// The check files at 512 bytes, the most reads the picture follows, with 読み取りの様子 open in
// one window and not in another, in turns.
void progressPhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    constexpr std::int32_t Block = 512;
    const std::filesystem::path disc = scratch / "pictured";
    writeCheckFiles(options, disc);

    BenchSession pictured(disc.string(), false);
    BenchSession plain(disc.string(), false);
    pictured.showPicture();
    const TurnTimes times =
        checksInTurns(options, "check with the picture open", pictured, plain, Block);
    report("progress_rounds", times.rounds, 0);
    report("progress_overhead_ratio", median(ratios(times.first, times.second)), 3);
}

// Map mode on the check files, against the default mode, in turns: on a sound disc the two read
// the same bytes, at a block size of whole sectors.
void mapCleanPhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    constexpr std::int32_t Block = 65536;
    const std::filesystem::path disc = scratch / "mapped";
    writeCheckFiles(options, disc);
    BenchSession mapped(disc.string(), false);
    BenchSession plain(disc.string(), false);
    mapped.setMapMode(true);
    const TurnTimes times = checksInTurns(options, "map-mode check", mapped, plain, Block);
    report("map_clean_rounds", times.rounds, 0);
    report("map_clean_ratio", median(ratios(times.first, times.second)), 3);
}

// A file of 64 MiB with 50 bad ranges of 1 to 64 sectors, each read passed through as asked:
// how many reads fail for each bad sector before any retry pass.
void mapDamagedPhase(const std::filesystem::path& scratch)
{
    if (const auto whyNot = faultFsUnavailable()) {
        progress("map-mode check of a damaged disc skipped: " + *whyNot);
        std::printf("map_failed_reads_per_bad_sector: skipped\n");
        std::fflush(stdout);
        return;
    }
#if VELLORAN_BENCH_FAULTFS
    constexpr std::int64_t Sector = 2048;
    constexpr std::int64_t Sectors = 32768;
    constexpr int Ranges = 50;
    const std::filesystem::path source = scratch / "damaged";
    makeLargeFiles(source, 1, Sectors * Sector);
    const std::string name =
        bareWalk(source.string()).files.at(0).substr(source.string().size() + 1);
    // Spread out, each in a stretch of its own, of sizes from 1 to 64 sectors.
    std::string plan = "cache direct\n";
    std::int64_t badSectors = 0;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8;
    };
    for (int i = 0; i < Ranges; ++i) {
        const std::int64_t size = 1 + next() % 64;
        const std::int64_t stretch = Sectors / Ranges;
        const std::int64_t first = i * stretch + next() % (stretch - size);
        plan += "eio " + name + " " + std::to_string(first * Sector) + " " +
                std::to_string((first + size) * Sector - 1) + "\n";
        badSectors += size;
    }
    test::FaultMountOptions mountOptions;
    mountOptions.workParent = scratch;
    const test::FaultMount mount(source, plan, mountOptions);
    BenchSession session(mount.mountPoint().string(), false);
    session.setMapMode(true);
    progress("map-mode check of a file with " + std::to_string(Ranges) + " bad ranges");
    const RunTimes times = session.run(65536, false, true);
    std::int64_t unreadable = 0;
    for (const MappedRange& range : session.lastRun().files.at(0).map.value().ranges)
        unreadable += range.status == RangeStatus::Unreadable ? range.size / Sector : 0;
    expect(unreadable == badSectors, "the map did not find every bad sector");
    report("map_bad_sectors", static_cast<double>(badSectors), 0);
    report("map_failed_reads_per_bad_sector",
           static_cast<double>(times.failedReads) / static_cast<double>(badSectors), 3);
#endif
}

// Where each file of an image lies, as xorriso reports it: its extents (first sector, sectors).
std::vector<std::pair<std::int64_t, std::int64_t>> imageExtents(const std::filesystem::path& image)
{
    const test::CommandResult result = test::runCommand(
        {"xorriso", "-indev", image.string(), "-find", "/", "-exec", "report_lba"});
    expect(result.ok(), "xorriso cannot report the image's extents: " + result.output);
    static const std::regex line(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*(\d+)\s*,.*)");
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    std::istringstream lines(result.output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            extents.emplace_back(std::stoll(match[1]), std::stoll(match[2]));
    }
    return extents;
}

// The baseline of a disc read sector by sector: direct reads of `block` bytes of every extent,
// in whole sectors, from the device.
void bareDirectRead(const std::string& device,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& extents,
                    std::int64_t block)
{
    constexpr std::int64_t Sector = 2048;
    const int fd = ::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    expect(fd >= 0, "cannot open " + device);
    void* memory = std::aligned_alloc(4096, static_cast<std::size_t>(block));
    for (const auto& [first, sectors] : extents)
        for (std::int64_t at = 0; at < sectors * Sector; at += block) {
            const std::int64_t bytes = std::min(block, sectors * Sector - at);
            if (::pread(fd, memory, static_cast<std::size_t>(bytes), first * Sector + at) != bytes)
                throw std::runtime_error("a bare read of " + device + " failed");
        }
    std::free(memory);
    ::close(fd);
}

// An image of one 32 MiB file with 20 bad ranges of 1 to 16 sectors, on the fault file system
// (every read logged) under a loop device, read in map mode: reads of each bad sector.
void deviceMapPhase(const std::filesystem::path& scratch)
{
    if (const auto whyNot = faultFsUnavailable()) {
        progress("map-mode check through a loop device skipped: " + *whyNot);
        std::printf("device_map_reads_per_bad_sector: skipped\n");
        std::fflush(stdout);
        return;
    }
#if VELLORAN_BENCH_FAULTFS
    constexpr std::int64_t Sector = 2048;
    constexpr std::int64_t Sectors = 16384;
    constexpr int Ranges = 20;
    const std::filesystem::path tree = scratch / "damaged-disc";
    makeLargeFiles(tree, 1, Sectors * Sector);
    const std::filesystem::path served = scratch / "served";
    std::filesystem::create_directory(served);
    test::DiscImage::build(tree, "DAMAGED", served / "disc.iso");
    const auto extents = imageExtents(served / "disc.iso");
    expect(extents.size() == 1, "the damaged image holds more than one extent");
    const std::int64_t start = extents[0].first;
    std::uint32_t seed = 54321;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8;
    };
    const std::filesystem::path log = scratch / "device-reads.log";
    std::string plan = "log " + log.string() + "\n";
    std::vector<std::int64_t> bad;
    for (int i = 0; i < Ranges; ++i) {
        const std::int64_t size = 1 + next() % 16;
        const std::int64_t stretch = Sectors / Ranges;
        const std::int64_t first = start + i * stretch + next() % (stretch - size);
        plan += "eio disc.iso " + std::to_string(first * Sector) + " " +
                std::to_string((first + size) * Sector - 1) + "\n";
        for (std::int64_t s = first; s < first + size; ++s)
            bad.push_back(s);
    }
    test::FaultMountOptions mountOptions;
    mountOptions.workParent = scratch;
    const test::FaultMount mount(served, plan, mountOptions);
    std::int64_t reads = 0;
    {
        const test::LoopDevice loop(mount.mountPoint() / "disc.iso");
        BenchSession session(OpticalDrive{"bench", "", loop.path(), "", "bench"}, false);
        session.setMapMode(true);
        std::ofstream(log, std::ios::trunc).close();  // the reads of the run alone
        progress("map-mode check through a loop device of a file with " + std::to_string(Ranges) +
                 " bad ranges");
        session.run(65536, false, true);
        std::int64_t unreadable = 0;
        for (const MappedRange& range : session.lastRun().files.at(0).map.value().ranges)
            unreadable += range.status == RangeStatus::Unreadable ? range.size / Sector : 0;
        expect(unreadable == static_cast<std::int64_t>(bad.size()),
               "the map through the loop device did not find every bad sector");
        std::ifstream lines(log);
        std::string path;
        std::string result;
        std::int64_t offset = 0;
        std::int64_t size = 0;
        while (lines >> path >> offset >> size >> result)
            for (const std::int64_t sector : bad)
                reads += offset < (sector + 1) * Sector && offset + size > sector * Sector ? 1 : 0;
    }
    report("device_map_bad_sectors", static_cast<double>(bad.size()), 0);
    report("device_map_reads_per_bad_sector",
           static_cast<double>(reads) / static_cast<double>(bad.size()), 3);
#endif
}

// Discs read sector by sector: the check files as an image, checked through a loop device of
// 2,048-byte sectors against bare direct reads of the same extents, in turns; and an image with
// bad sectors in one file, served by the fault file system under a loop device, read in map mode:
// how often the medium was asked for each bad sector.
void devicePhase(const BenchOptions& options, const std::filesystem::path& scratch)
{
    std::optional<std::string> whyNot = test::loopUnavailableReason();
    if (!whyNot && !test::findProgram("xorriso"))
        whyNot = "xorriso is not on PATH";
    if (whyNot) {
        progress("device checks skipped: " + *whyNot);
        std::printf("device_check_ratio: skipped\ndevice_map_reads_per_bad_sector: skipped\n");
        std::fflush(stdout);
        return;
    }
    constexpr std::int32_t Block = 65536;
    const std::filesystem::path tree = scratch / "imaged";
    writeCheckFiles(options, tree);
    const std::filesystem::path image = scratch / "imaged.iso";
    test::DiscImage::build(tree, "BENCH", image);
    std::filesystem::remove_all(tree);
    const auto extents = imageExtents(image);
    {
        const test::LoopDevice loop(image);
        BenchSession session(OpticalDrive{"bench", "", loop.path(), "", "bench"}, false);
        progress("warm-up checks through " + loop.path());
        session.run(Block, false);
        bareDirectRead(loop.path(), extents, Block);
        std::vector<double> program, baseline;
        const int rounds = runRounds(options.rounds, RoundBudgetSeconds, [&](int round) {
            progress("check through a loop device, round " + std::to_string(round + 1));
            alternate(
                round, [&] { program.push_back(session.run(Block, false).checkSeconds); },
                [&] {
                    baseline.push_back(timed([&] { bareDirectRead(loop.path(), extents, Block); }));
                });
        });
        report("device_check_rounds", rounds, 0);
        report("device_check_ratio", median(ratios(program, baseline)), 3);
        report("device_check_seconds", median(program), 3);
        report("device_baseline_seconds", median(baseline), 3);
    }
    std::filesystem::remove(image);
    deviceMapPhase(scratch);
}

int run(const BenchOptions& options, int& argc, char** argv)
{
    try {
        const test::TempDir scratch("velloran-bench");
        // Qt wants a private runtime folder; without one it makes /tmp/runtime-$USER and says so.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratch.path().string()));
        QApplication app(argc, argv);
        progress("trees in " + scratch.path().string());
        report("rounds", options.rounds, 0);
        report("load_average_at_start", loadAverage(), 2);
        if (options.check)
            checkPhase(options, scratch.path());
        if (options.listing)
            listingPhase(options, scratch.path());
        if (options.drives)
            drivesPhase(scratch.path());
        if (options.stalls)
            stallPhase(scratch.path());
        if (options.throttled)
            throttledPhase(options, scratch.path());
        if (options.verify)
            verifyPhase(options, scratch.path());
        if (options.progress)
            progressPhase(options, scratch.path());
        if (options.map) {
            mapCleanPhase(options, scratch.path());
            mapDamagedPhase(scratch.path());
        }
        if (options.device)
            devicePhase(options, scratch.path());
        report("load_average_at_end", loadAverage(), 2);
        return 0;
    } catch (const Interrupted&) {
        progress("interrupted; trees removed");
        return 130;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velloran_bench: %s\n", error.what());
        return 1;
    }
}

}  // namespace

}  // namespace velloran::bench

int main(int argc, char** argv)
{
    using namespace velloran::bench;
    std::string message;
    const auto options = parseOptions(argc, argv, message);
    if (!options) {
        std::fputs(message.c_str(), stderr);
        return message.rfind("usage", 0) == 0 ? 0 : 2;
    }
    // Headless by default; a display can still be chosen explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installInterruptHandlers();
    return run(*options, argc, argv);
}
