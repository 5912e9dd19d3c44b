// The disc's own file system, parsed from images made by the field's tools and checked against
// their own reading of the same image.
#include "ImageSectorSource.h"

#include "platform/PlatformError.h"
#include "platform/disc/DiscVolume.h"
#include "support/Command.h"
#include "support/FuseAvailability.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

using EntryMap = std::map<std::string, const DiscEntry*>;

// Walks depth-first and keys each descendant by its slash-joined path from the root, such as
// /写真/empty.bin; the root itself gets no key. The map holds pointers into the volume, so it must
// not outlive it.
void flatten(const DiscEntry& folder, const std::string& path, EntryMap& into)
{
    for (const DiscEntry& child : folder.children) {
        const std::string childPath = path + "/" + child.name;
        into[childPath] = &child;
        if (child.folder)
            flatten(child, childPath, into);
    }
}

// Every caller keeps the volume alive for as long as it reads the returned map.
EntryMap entriesOf(const DiscVolume& volume)
{
    EntryMap entries;
    flatten(volume.root, "", entries);
    return entries;
}

// Throws with the command line and its output, so a tool that fails during setup stops the test
// and shows why.
void run(const std::vector<std::string>& argv)
{
    const CommandResult result = runCommand(argv);
    if (!result.ok())
        throw std::runtime_error(describeCommand(argv) + " failed:\n" + result.output);
}

void writeFile(const fs::path& path, const std::string& content)
{
    // Creates any missing parent folders. Empty content leaves an empty file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Each file's extents as xorriso reports them, by path in the image.
std::map<std::string, std::vector<DiscExtent>>
xorrisoExtents(const fs::path& image, std::map<std::string, std::int64_t>* sizes = nullptr)
{
    const std::vector<std::string> argv{"xorriso", "-indev", image.string(), "-find",
                                        "/",       "-exec",  "report_lba",   "--"};
    // Runs xorriso's per-file sector report; a failed run throws just as run does.
    const CommandResult result = runCommand(argv);
    if (!result.ok())
        throw std::runtime_error(describeCommand(argv) + " failed:\n" + result.output);
    // After one uncaptured number, it captures a start sector, a sector count and a byte size,
    // then the quoted path; other lines are skipped. A file listed on several lines gets one
    // extent per line, in the report's order.
    static const std::regex line(
        R"(^File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*'(.*)'$)");
    std::map<std::string, std::vector<DiscExtent>> extents;
    std::istringstream lines(result.output);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        // An empty file's line names no sector.
        if (std::stoll(match[2]) > 0)
            extents[match[4]].push_back({std::stoll(match[1]), std::stoll(match[2])});
        // Sizes are recorded even for empty files, whose extents are left out.
        if (sizes != nullptr)
            (*sizes)[match[4]] = std::stoll(match[3]);
    }
    return extents;
}

// The regular files and folders of a source tree, by path, with their sizes (-1: folder).
std::map<std::string, std::int64_t> sourceTree(const fs::path& root)
{
    std::map<std::string, std::int64_t> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Paths take the same leading-slash form that flatten gives, so the two maps compare
        // directly.
        const std::string path = "/" + fs::relative(entry.path(), root).string();
        // Checked before is_directory, which follows links, so a link to a folder is not taken for
        // a folder. A pipe is neither a folder nor a regular file, so it is dropped too.
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
            tree[path] = -1;
        else if (entry.is_regular_file())
            tree[path] = static_cast<std::int64_t>(entry.file_size());
    }
    return tree;
}

std::map<std::string, std::int64_t> parsedTree(const DiscVolume& volume)
{
    std::map<std::string, std::int64_t> tree;
    for (const auto& [path, entry] : entriesOf(volume))
        tree[path] = entry->folder ? -1 : entry->size;
    return tree;
}

std::optional<std::string> toolsMissing(std::initializer_list<std::string_view> tools)
{
    // Returns the first missing tool's reason, in the order given, or nullopt when every tool is
    // present.
    for (std::string_view tool : tools)
        if (auto why = programUnavailableReason(tool))
            return why;
    return std::nullopt;
}

// A tree with what a disc's names and layout may hold: spaces, Japanese, a backslash, a tree
// deeper than ISO 9660's eight levels, empty files and folders, and things that are no entries.
void buildSourceTree(const fs::path& root)
{
    writeFile(root / "read me.txt", "hello\n");
    writeFile(root / "写真" / "夏の 海.jpg", std::string(5000, 'j'));
    writeFile(root / "写真" / "empty.bin", "");
    fs::create_directories(root / "empty folder");
    writeFile(root / "back\\slash.txt", "b");
    fs::path deep = root;
    // Eleven nested folders, each named "level N", put bottom.txt below ISO 9660's eight levels.
    for (int level = 1; level <= 11; ++level)
        deep /= "level " + std::to_string(level);
    writeFile(deep / "bottom.txt", std::string(70000, 'd'));
    // File i holds i * 1000 bytes, so file 0.dat is empty and file 39.dat holds 39,000.
    for (int i = 0; i < 40; ++i)
        writeFile(root / "many" / ("file " + std::to_string(i) + ".dat"),
                  std::string(static_cast<std::size_t>(i) * 1000, static_cast<char>('a' + i % 26)));
    // The link's target is relative and names the file beside it.
    fs::create_symlink("read me.txt", root / "link to readme");
    ::mkfifo((root / "pipe").c_str(), 0600);
}

class XorrisoImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Builds the image once for the suite. Without xorriso it returns with s_dir still null,
        // and SetUp then skips each test before image() or source() could dereference it.
        if (toolsMissing({"xorriso"}))
            return;
        s_dir = std::make_unique<TempDir>("velloran-disc-parse");
        buildSourceTree(*s_dir / "src");
        // -J and -R add Joliet and Rock Ridge records, and -V sets the label that the first test
        // checks.
        run({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-V", "VELLORAN TEST", "-o",
             (*s_dir / "disc.iso").string(), (*s_dir / "src").string()});
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override { VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"xorriso"})); }

    static fs::path image() { return *s_dir / "disc.iso"; }
    static fs::path source() { return *s_dir / "src"; }

    static std::unique_ptr<TempDir> s_dir;
};
std::unique_ptr<TempDir> XorrisoImageTest::s_dir;

TEST_F(XorrisoImageTest, ListsTheSourceTreeWithRockRidgeNamesAndSizes)
{
    ImageSectorSource disc(image());
    const DiscVolume volume = readDiscVolume(disc);

    EXPECT_EQ(volume.fileSystem, "iso9660");
    EXPECT_EQ(volume.label, "VELLORAN TEST");
    // Only the first 13 characters, the label's length, are compared.
    EXPECT_EQ(volume.volumeId.substr(0, 13), "VELLORAN TEST");
    EXPECT_EQ(volume.created.size(), 21U) << volume.created;
    // The parsed sector count must equal the image's size in sectors.
    EXPECT_EQ(volume.sectors, disc.sectorCount());
    EXPECT_TRUE(volume.root.folder);
    EXPECT_EQ(volume.root.name, "");
    EXPECT_EQ(volume.badNames, 0);
    EXPECT_FALSE(volume.structures.empty());
    // The symbolic link and the pipe are no entries.
    EXPECT_EQ(parsedTree(volume), sourceTree(source()));
    for (const auto& [path, entry] : entriesOf(volume)) {
        EXPECT_EQ(entry->listingFailure, 0) << path;
        if (entry->folder) {
            EXPECT_FALSE(entry->extents.empty()) << path;
        }
    }
    const auto entries = entriesOf(volume);
    // The source file's modification time in whole seconds, which the parsed entry must match.
    const struct stat written = [&] {
        struct stat info {};
        ::stat((source() / "read me.txt").c_str(), &info);
        return info;
    }();
    ASSERT_TRUE(entries.at("/read me.txt")->modified.has_value());
    EXPECT_EQ(*entries.at("/read me.txt")->modified, written.st_mtime);
}

TEST_F(XorrisoImageTest, KeepsTheDiscsOrderOfEntries)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"isoinfo"}));
    ImageSectorSource disc(image());
    const DiscVolume volume = readDiscVolume(disc);
    std::vector<std::string> parsed;
    // Only the root's direct children are taken, in the order readDiscVolume keeps.
    for (const DiscEntry& child : volume.root.children)
        parsed.push_back(child.name);
    // isoinfo lists the root's records in their order, with their Rock Ridge names; folders
    // and files only.
    const std::vector<std::string> argv{"isoinfo", "-R", "-l", "-i", image().string()};
    const CommandResult listing = runCommand(argv);
    ASSERT_TRUE(listing.ok()) << listing.output;
    std::vector<std::string> listed;
    std::istringstream lines(listing.output);
    std::string text;
    // Skips isoinfo's output up to the root's header line.
    while (std::getline(lines, text) && text != "Directory listing of /") {
    }
    // The root's listing ends at the first blank line. Each name follows the first "]  ", and a
    // line that starts with 'd' or '-' is a folder or a regular file.
    while (std::getline(lines, text) && !text.empty()) {
        const std::size_t at = text.find("]  ");
        if (at == std::string::npos || (text[0] != 'd' && text[0] != '-'))
            continue;
        std::string name = text.substr(at + 3);
        // Trailing spaces are trimmed. "." and ".." are the folder's own records, not its
        // children.
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != "." && name != "..")
            listed.push_back(name);
    }
    EXPECT_EQ(parsed, listed);
}

TEST_F(XorrisoImageTest, GivesEachFileTheExtentsXorrisoReports)
{
    ImageSectorSource disc(image());
    const DiscVolume volume = readDiscVolume(disc);
    const auto expected = xorrisoExtents(image());
    ASSERT_FALSE(expected.empty());
    std::map<std::string, std::vector<DiscExtent>> parsed;
    // Folders and empty files are left out, because xorrisoExtents gives them no extent.
    for (const auto& [path, entry] : entriesOf(volume))
        if (!entry->folder && entry->size > 0)
            parsed[path] = entry->extents;
    EXPECT_EQ(parsed, expected);
}

TEST_F(XorrisoImageTest, AnUnreadableDirectorySectorFailsThatFolderAlone)
{
    // A first, healthy read finds the first sector of the folder's directory.
    std::int64_t sector = 0;
    {
        ImageSectorSource disc(image());
        const DiscVolume volume = readDiscVolume(disc);
        const auto entries = entriesOf(volume);
        ASSERT_TRUE(entries.count("/写真"));
        ASSERT_FALSE(entries.at("/写真")->extents.empty());
        sector = entries.at("/写真")->extents.front().firstSector;
    }
    // Each error runs on a fresh source, so its read count starts from zero.
    for (const int error : {EIO, ENODATA, EILSEQ}) {
        SCOPED_TRACE(error);
        ImageSectorSource disc(image());
        disc.failAt(sector, error);
        const DiscVolume volume = readDiscVolume(disc);
        const auto entries = entriesOf(volume);
        ASSERT_TRUE(entries.count("/写真"));
        const DiscEntry& failed = *entries.at("/写真");
        EXPECT_EQ(failed.listingFailure, error);
        EXPECT_TRUE(failed.children.empty());
        ASSERT_FALSE(failed.extents.empty());
        EXPECT_EQ(failed.extents.front().firstSector, sector);
        // Everything else stands, the folder listed just before it too: libisofs reads the
        // sector after each directory, which here is the failing one.
        auto expected = sourceTree(source());
        std::erase_if(expected, [](const auto& item) { return item.first.starts_with("/写真/"); });
        EXPECT_EQ(parsedTree(volume), expected);
        int failures = 0;
        for (const auto& [path, entry] : entries)
            failures += entry->listingFailure != 0 ? 1 : 0;
        // Exactly one entry in the whole tree may carry a failure.
        EXPECT_EQ(failures, 1);
        // The drive is asked for the bad sector once.
        EXPECT_EQ(disc.readsOf(sector), 1);
    }
}

// The errno readDiscVolume throws, 0 when it reads a volume.
int parseError(SectorSource& disc)
{
    try {
        readDiscVolume(disc);
        return 0;
    } catch (const PlatformError& e) {
        return e.code();
    }
}

TEST_F(XorrisoImageTest, UnreadableVolumeDescriptorsThrowTheirError)
{
    ImageSectorSource disc(image());
    // Sector 16 is where ISO 9660's volume descriptors begin.
    disc.failAt(16, ENODATA);
    EXPECT_EQ(parseError(disc), ENODATA);
}

TEST(DiscVolumeTest, AnImageWithoutAVolumeIsNoMedium)
{
    TempDir dir("velloran-disc-none");
    // Zero-filled images of 400, 10 and 0 sectors of 2048 bytes each overwrite none.img, and every
    // one must report EMEDIUMTYPE.
    for (const std::size_t sectors : {400, 10, 0}) {
        writeFile(dir / "none.img", std::string(sectors * 2048, '\0'));
        ImageSectorSource disc(dir / "none.img");
        EXPECT_EQ(parseError(disc), EMEDIUMTYPE) << sectors;
    }
}

TEST(DiscVolumeTest, AFileOver4GiBHasTheExtentsXorrisoReports)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"xorriso"}));
    TempDir dir("velloran-disc-big");
    // 9 << 29 is 4,831,838,208 bytes, exactly 2,359,296 sectors. The extra 123 bytes make
    // 2,359,297 sectors, the figure checked at the end.
    constexpr std::int64_t bigSize = (std::int64_t{9} << 29) + 123;  // 4.5 GiB and a bit
    writeFile(dir / "src" / "small.txt", "s");
    {
        // One byte is written and the file is then resized, so the rest is left as holes.
        std::ofstream(dir / "src" / "big.bin").put('x');
        fs::resize_file(dir / "src" / "big.bin", static_cast<std::uintmax_t>(bigSize));
    }
    // The image's zeros are left as holes, so the test costs little disk.
    const std::string script =
        R"(xorriso -as mkisofs -quiet -iso-level 3 -R -J -o - "$1" | cp --sparse=always /dev/stdin "$2")";
    // The paths go in as $1 and $2, with "sh" as $0, so the script never has to quote them.
    run({"sh", "-c", script, "sh", (dir / "src").string(), (dir / "big.iso").string()});
    ImageSectorSource disc(dir / "big.iso");
    const DiscVolume volume = readDiscVolume(disc);
    const auto entries = entriesOf(volume);
    ASSERT_TRUE(entries.count("/big.bin"));
    const DiscEntry& big = *entries.at("/big.bin");
    EXPECT_EQ(big.size, bigSize);
    // ISO 9660 records an extent's byte length in 32 bits, so a file this size needs at least two
    // extents.
    EXPECT_GE(big.extents.size(), 2U);
    std::map<std::string, std::int64_t> sizes;
    const auto expected = xorrisoExtents(dir / "big.iso", &sizes);
    EXPECT_EQ(big.extents, expected.at("/big.bin"));
    EXPECT_EQ(sizes.at("/big.bin"), bigSize);
    std::int64_t sectors = 0;
    for (const DiscExtent& extent : big.extents)
        sectors += extent.sectors;
    // Together the extents must cover the size, rounded up to whole sectors.
    EXPECT_EQ(sectors, (bigSize + 2047) / 2048);
}

TEST(DiscVolumeTest, AMultisessionImageShowsItsNewestTree)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"xorriso"}));
    TempDir dir("velloran-disc-multi");
    writeFile(dir / "one" / "first.txt", "first session");
    writeFile(dir / "one" / "kept.txt", "kept");
    writeFile(dir / "two" / "second.txt", "second session, longer");
    const std::string image = (dir / "multi.iso").string();
    // First session: label FIRST, with first.txt (13 bytes) and kept.txt (4 bytes) at the root.
    run({"xorriso", "-outdev", image, "-volid", "FIRST", "-map", (dir / "one").string(), "/",
         "-commit"});
    // Second session, appended through -dev: label SECOND, second.txt (22 bytes) added and
    // first.txt removed.
    run({"xorriso", "-dev", image, "-volid", "SECOND", "-map",
         (dir / "two" / "second.txt").string(), "/second.txt", "-rm", "/first.txt", "--",
         "-commit"});
    ImageSectorSource disc(dir / "multi.iso");
    // With no session start given, the newest session is read.
    const DiscVolume volume = readDiscVolume(disc);
    EXPECT_EQ(volume.label, "SECOND");
    const std::map<std::string, std::int64_t> expected{{"/kept.txt", 4}, {"/second.txt", 22}};
    EXPECT_EQ(parsedTree(volume), expected);
    std::map<std::string, std::vector<DiscExtent>> parsed;
    for (const auto& [path, entry] : entriesOf(volume))
        parsed[path] = entry->extents;
    EXPECT_EQ(parsed, xorrisoExtents(dir / "multi.iso"));

    // A drive's table of contents gives each session's start: read from there, each session
    // shows its own tree.
    const std::vector<std::string> toc{"xorriso", "-indev", image, "-toc"};
    const CommandResult sessions = runCommand(toc);
    ASSERT_TRUE(sessions.ok()) << sessions.output;
    // Captures each session's number and its start sector from xorriso's table of contents.
    static const std::regex line(R"(^ISO session\s*:\s*(\d+)\s*,\s*(\d+)\s*,.*$)");
    std::map<int, std::int64_t> starts;
    std::istringstream lines(sessions.output);
    for (std::string text; std::getline(lines, text);)
        if (std::smatch match; std::regex_match(text, match, line))
            starts[std::stoi(match[1])] = std::stoll(match[2]);
    ASSERT_EQ(starts.size(), 2U) << sessions.output;
    // Read from session 2's start, the newest tree appears; read from session 1's start, the first
    // tree appears with its own label.
    EXPECT_EQ(parsedTree(readDiscVolume(disc, starts.at(2))), expected);
    const std::map<std::string, std::int64_t> first{{"/first.txt", 13}, {"/kept.txt", 4}};
    const DiscVolume older = readDiscVolume(disc, starts.at(1));
    EXPECT_EQ(older.label, "FIRST");
    EXPECT_EQ(parsedTree(older), first);
}

// genisoimage moves folders deeper than ISO 9660's eight levels to rr_moved, and Rock Ridge links
// them back: the tree stands where it was made, each folder with its own sectors.
TEST(DiscVolumeTest, ARelocatedDeepTreeStandsInItsPlace)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"genisoimage", "xorriso"}));
    TempDir dir("velloran-disc-deep");
    fs::path deep = dir / "src";
    for (int level = 1; level <= 11; ++level) {
        deep /= "level " + std::to_string(level);
        // Each level holds a file of level * 3000 bytes, so every folder in the relocated chain
        // has content of its own.
        writeFile(deep / "file.txt", std::string(static_cast<std::size_t>(level) * 3000, 'x'));
    }
    run({"genisoimage", "-quiet", "-R", "-J", "-o", (dir / "deep.iso").string(),
         (dir / "src").string()});
    ImageSectorSource disc(dir / "deep.iso");
    const DiscVolume volume = readDiscVolume(disc);
    auto expected = sourceTree(dir / "src");
    // What a mount shows too: the emptied folder the relocation left.
    expected["/rr_moved"] = -1;
    EXPECT_EQ(parsedTree(volume), expected);
    std::map<std::string, std::vector<DiscExtent>> parsed;
    std::set<std::int64_t> folderStarts;
    for (const auto& [path, entry] : entriesOf(volume)) {
        EXPECT_EQ(entry->listingFailure, 0) << path;
        if (!entry->folder && entry->size > 0)
            parsed[path] = entry->extents;
        if (entry->folder) {
            ASSERT_FALSE(entry->extents.empty()) << path;
            // insert fails when a first sector has already been seen, so no two folders may start
            // at the same sector.
            EXPECT_TRUE(folderStarts.insert(entry->extents.front().firstSector).second) << path;
        }
    }
    EXPECT_EQ(parsed, xorrisoExtents(dir / "deep.iso"));
}

// A zisofs-compressed file's sectors do not hold its content as a mount reads it: it is left out
// and counted rather than read as its compressed bytes.
TEST(DiscVolumeTest, ACompressedFileIsLeftOutNotReadCompressed)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"xorriso"}));
    TempDir dir("velloran-disc-zisofs");
    // The filter is set on the whole tree. Only small.txt must remain, and the count of bad names
    // must be one.
    writeFile(dir / "src" / "text.txt", std::string(24000, 'w'));
    writeFile(dir / "src" / "small.txt", "small");
    run({"xorriso", "-outdev", (dir / "z.iso").string(), "-map", (dir / "src").string(), "/",
         "-set_filter_r", "--zisofs", "/", "--", "-commit"});
    ImageSectorSource disc(dir / "z.iso");
    const DiscVolume volume = readDiscVolume(disc);
    const std::map<std::string, std::int64_t> expected{{"/small.txt", 5}};
    EXPECT_EQ(parsedTree(volume), expected);
    EXPECT_EQ(volume.badNames, 1);
}

// Names are Rock Ridge's where there are, else Joliet's, else ISO 9660's own.
TEST(DiscVolumeTest, TakesTheRichestNamesTheDiscHolds)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"genisoimage"}));
    // Eighty characters with spaces and Japanese, too long both for Joliet and for plain ISO 9660
    // names.
    const std::string name =
        "a long name of eighty characters with spaces and 日本語 to see what joliet keeps here.txt";
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // Rock Ridge with Joliet gives the full name, Joliet alone cuts it short, and -l alone leaves
    // an ISO 9660 name in upper case with underscores.
    const std::vector<Case> cases{
        {{"-R", "-J"}, name},
        // Joliet keeps 64 UCS-2 characters.
        {{"-J"}, "a long name of eighty characters with spaces and 日本語 to see what"},
        {{"-l"}, "A_LONG_NAME_OF_EIGHTY_CHARA.TXT"},
    };
    TempDir dir("velloran-disc-names");
    writeFile(dir / "src" / name, "x");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.options.front());
        std::vector<std::string> argv{"genisoimage", "-quiet"};
        argv.insert(argv.end(), item.options.begin(), item.options.end());
        // Each case rewrites disc.iso, which is then read afresh.
        argv.insert(argv.end(), {"-o", (dir / "disc.iso").string(), (dir / "src").string()});
        run(argv);
        ImageSectorSource disc(dir / "disc.iso");
        const DiscVolume volume = readDiscVolume(disc);
        ASSERT_EQ(volume.root.children.size(), 1U);
        EXPECT_EQ(volume.root.children.front().name, item.expected);
        // The one-byte content "x" must come through as size 1, whichever names are used.
        EXPECT_EQ(volume.root.children.front().size, 1);
    }
}

// genisoimage's UDF bridge, whose UDF tree is read: its files lie where ISO 9660 says.
class UdfBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // xorriso is needed too, for the extents the test compares against. Without either tool,
        // s_dir stays null and SetUp skips each test.
        if (toolsMissing({"genisoimage", "xorriso"}))
            return;
        s_dir = std::make_unique<TempDir>("velloran-disc-udf");
        const fs::path source = *s_dir / "src";
        writeFile(source / "read me.txt", "hello\n");
        writeFile(source / "写真" / "夏の 海.jpg", std::string(5000, 'j'));
        writeFile(source / "写真" / "empty.bin", "");
        writeFile(source / "a" / "b" / "c" / "deep.dat", std::string(70000, 'd'));
        fs::create_directories(source / "empty folder");
        fs::create_symlink("read me.txt", source / "link to readme");
        ::mkfifo((source / "pipe").c_str(), 0600);
        // -udf adds the UDF tree, which readDiscVolume must prefer, since the tests expect the
        // file system "udf".
        run({"genisoimage", "-quiet", "-udf", "-J", "-R", "-V", "UDF BRIDGE", "-o",
             (*s_dir / "udf.iso").string(), source.string()});
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"genisoimage", "xorriso"}));
    }

    static fs::path image() { return *s_dir / "udf.iso"; }
    static fs::path source() { return *s_dir / "src"; }

    static std::unique_ptr<TempDir> s_dir;
};
std::unique_ptr<TempDir> UdfBridgeTest::s_dir;

TEST_F(UdfBridgeTest, ListsTheUdfTreeWithTheExtentsXorrisoReports)
{
    ImageSectorSource disc(image());
    const DiscVolume volume = readDiscVolume(disc);
    EXPECT_EQ(volume.fileSystem, "udf");
    EXPECT_EQ(volume.label, "UDF BRIDGE");
    EXPECT_EQ(volume.created.size(), 21U) << volume.created;
    EXPECT_EQ(volume.sectors, disc.sectorCount());
    EXPECT_EQ(volume.badNames, 0);
    // genisoimage records a link and a pipe in the UDF tree as empty regular files.
    auto expected = sourceTree(source());
    expected["/link to readme"] = 0;
    expected["/pipe"] = 0;
    EXPECT_EQ(parsedTree(volume), expected);
    std::map<std::string, std::vector<DiscExtent>> parsed;
    for (const auto& [path, entry] : entriesOf(volume)) {
        EXPECT_EQ(entry->listingFailure, 0) << path;
        if (!entry->folder && entry->size > 0)
            parsed[path] = entry->extents;
    }
    EXPECT_EQ(parsed, xorrisoExtents(image()));
    struct stat written {};
    ASSERT_EQ(::stat((source() / "写真" / "夏の 海.jpg").c_str(), &written), 0);
    const DiscEntry& photo = *entriesOf(volume).at("/写真/夏の 海.jpg");
    ASSERT_TRUE(photo.modified.has_value());
    // The photo's modification time must come through in whole seconds.
    EXPECT_EQ(*photo.modified, written.st_mtime);
}

TEST_F(UdfBridgeTest, AnUnreadableDirectoryFailsThatFolderAlone)
{
    std::vector<DiscExtent> sectors;
    {
        ImageSectorSource disc(image());
        const DiscVolume healthy = readDiscVolume(disc);
        const auto entries = entriesOf(healthy);
        ASSERT_TRUE(entries.count("/写真"));
        sectors = entries.at("/写真")->extents;
        ASSERT_FALSE(sectors.empty());
    }
    ImageSectorSource disc(image());
    // Every sector of the folder's directory extents fails, not only the first.
    for (const DiscExtent& run : sectors)
        for (std::int64_t sector = run.firstSector; sector < run.firstSector + run.sectors;
             ++sector)
            disc.failAt(sector, EIO);
    const DiscVolume volume = readDiscVolume(disc);
    EXPECT_EQ(volume.fileSystem, "udf");
    const auto entries = entriesOf(volume);
    ASSERT_TRUE(entries.count("/写真"));
    EXPECT_EQ(entries.at("/写真")->listingFailure, EIO);
    auto expected = sourceTree(source());
    std::erase_if(expected, [](const auto& item) { return item.first.starts_with("/写真/"); });
    expected["/link to readme"] = 0;
    expected["/pipe"] = 0;
    EXPECT_EQ(parsedTree(volume), expected);
    for (const auto& [path, entry] : entries)
        if (path != "/写真") {
            EXPECT_EQ(entry->listingFailure, 0) << path;
        }
    // The first sector of each failing extent may be asked for at most once.
    for (const DiscExtent& run : sectors)
        EXPECT_LE(disc.readsOf(run.firstSector), 1) << run.firstSector;
}

TEST_F(UdfBridgeTest, UnreadableUdfDescriptorsLeaveTheIsoTree)
{
    ImageSectorSource disc(image());
    // The UDF anchors: at sector 256, at the last sector and 256 before it.
    for (const std::int64_t anchor :
         {std::int64_t{256}, disc.sectorCount() - 1, disc.sectorCount() - 257})
        disc.failAt(anchor, EIO);
    const DiscVolume volume = readDiscVolume(disc);
    // With all three anchors failing, the ISO 9660 tree is read instead, whole.
    EXPECT_EQ(volume.fileSystem, "iso9660");
    EXPECT_EQ(parsedTree(volume), sourceTree(source()));
    // The failed anchor still appears among the volume's structures, as one sector at 256.
    EXPECT_NE(std::find(volume.structures.begin(), volume.structures.end(), DiscExtent{256, 1}),
              volume.structures.end());
}

// Names patched in a copy of an image to what no name may be: such an entry is left out and
// counted, the others stand. Rock Ridge names through libisofs, UDF's through libudfread.
TEST(DiscVolumeTest, AHostileNameNeverEscapesItsFolder)
{
    VELLORAN_SKIP_UNLESS_AVAILABLE(toolsMissing({"xorriso", "genisoimage"}));
    struct Patch {
        std::string written;
        std::string patched;
    };
    // Each plain written name is swapped in the image for a hostile name of the same length.
    const std::vector<Patch> patches{{"escape_name_a", "../../etc/aaa"},
                                     {"escape_name_b", std::string("escape\0name_b", 13)},
                                     {"zz", ".."},
                                     {"z", "."},
                                     // A name, not a path: the file beside the folder "back".
                                     {"back_slash_x", "back\\slash_x"}};
    struct Maker {
        std::vector<std::string> command;
        std::string fileSystem;
        // What comes before a name: Rock Ridge's NM entry (length, version 1, no flags), or
        // UDF's 8-bit compression byte.
        std::string (*prefix)(const std::string& name);
        std::map<std::string, std::int64_t> expected;
        int badNames;
    };
    // The ISO 9660 image counts three bad names ("../../etc/aaa", ".." and "."), because the name
    // holding a NUL is cut to "escape". UDF keeps that name nowhere, so it counts four.
    const std::vector<Maker> makers{
        {{"xorriso", "-as", "mkisofs", "-quiet", "-R"},
         "iso9660",
         [](const std::string& name) {
             // Two signature letters, then a length byte that counts the 5 header bytes plus the
             // name, then version 1 and no flags. For "zz" the length byte is 7.
             return std::string("NM") + static_cast<char>(5 + name.size()) + '\1' + '\0';
         },
         // libisofs reads a name only up to a NUL in it, which leaves a name of the folder.
         {{"/inner", -1},
          {"/inner/back", -1},
          {"/inner/back/slash_x", 12},
          {"/inner/back\\slash_x", 1},
          {"/inner/escape", 1},
          {"/safe.txt", 4}},
         3},
        {{"genisoimage", "-quiet", "-udf", "-R", "-J"},
         "udf",
         [](const std::string&) { return std::string("\x08"); },
         {{"/inner", -1},
          {"/inner/back", -1},
          {"/inner/back/slash_x", 12},
          {"/inner/back\\slash_x", 1},
          {"/safe.txt", 4}},
         4},
    };
    TempDir dir("velloran-disc-hostile");
    writeFile(dir / "src" / "safe.txt", "safe");
    for (const Patch& patch : patches)
        writeFile(dir / "src" / "inner" / patch.written, "x");
    // A real file at back/slash_x, which the name holding a backslash must stay apart from.
    writeFile(dir / "src" / "inner" / "back" / "slash_x", "another file");
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.fileSystem);
        std::vector<std::string> argv = maker.command;
        argv.insert(argv.end(), {"-o", (dir / "disc.iso").string(), (dir / "src").string()});
        run(argv);
        std::string bytes;
        {
            std::ifstream in(dir / "disc.iso", std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        for (const Patch& patch : patches) {
            const std::string prefix = maker.prefix(patch.written);
            // The name is searched for with its prefix, so only its name record is patched. A name
            // that is not found stops the case.
            const std::size_t at = bytes.find(prefix + patch.written);
            ASSERT_NE(at, std::string::npos) << patch.written;
            ASSERT_EQ(patch.patched.size(), patch.written.size());
            // Replaces only the name's bytes, after the prefix.
            bytes.replace(at + prefix.size(), patch.written.size(), patch.patched);
        }
        std::ofstream(dir / "hostile.iso", std::ios::binary) << bytes;

        ImageSectorSource disc(dir / "hostile.iso");
        const DiscVolume volume = readDiscVolume(disc);
        EXPECT_EQ(volume.fileSystem, maker.fileSystem);
        // No entry may have an empty name, ".", "..", a slash or a NUL.
        for (const auto& [path, entry] : entriesOf(volume)) {
            EXPECT_FALSE(entry->name.empty()) << path;
            EXPECT_NE(entry->name, ".");
            EXPECT_NE(entry->name, "..");
            EXPECT_EQ(entry->name.find('/'), std::string::npos) << path;
            EXPECT_EQ(entry->name.find('\0'), std::string::npos) << path;
        }
        EXPECT_EQ(parsedTree(volume), maker.expected);
        EXPECT_EQ(volume.badNames, maker.badNames);
    }
}

}  // namespace
}  // namespace velloran::test
