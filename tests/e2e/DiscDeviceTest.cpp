// Discs read sector by sector: `velloran --check` given a disc image file or a loop device of
// 2,048-byte sectors, compared with what xorriso says of the image, and a loop device over an
// image with bad sectors served by the fault file system, every read of it logged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/DiscImage.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/LoopDevice.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using Json = nlohmann::json;

constexpr std::int64_t Sector = 2048;

struct Extent {
    std::int64_t first = 0;
    std::int64_t sectors = 0;
    bool operator==(const Extent&) const = default;
};

void PrintTo(const Extent& extent, std::ostream* out)
{
    *out << extent.first << "+" << extent.sectors;
}

using Places = std::map<std::string, std::vector<Extent>>;

// Where each file of the image lies, as xorriso reports it ("/DOCS/A.TXT" -> its extents);
// the files' sizes too.
Places xorrisoPlaces(const fs::path& image, std::map<std::string, std::int64_t>* sizes = nullptr)
{
    const CommandResult result =
        runCommand({"xorriso", "-indev", image.string(), "-find", "/", "-exec", "report_lba"});
    EXPECT_TRUE(result.ok()) << result.output;
    // File data lba:  0 ,       33 ,      147 ,   300000 , '/B.BIN'
    static const std::regex line(
        R"(File data lba:\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*'(.*)')");
    Places places;
    std::istringstream lines(result.output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        places[match[5]].push_back({std::stoll(match[2]), std::stoll(match[3])});
        if (sizes)
            (*sizes)[match[5]] += std::stoll(match[4]);
    }
    return places;
}

// The drive path of an image path: "/DOCS/A.TXT" on D: -> "D:\DOCS\A.TXT".
std::string drivePath(const std::string& root, std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return root + path.substr(1);
}

Json reportOf(const fs::path& file) { return Json::parse(readFile(file)); }

const Json* fileIn(const Json& report, const std::string& path)
{
    for (const Json& file : report["files"])
        if (file["path"] == path)
            return &file;
    return nullptr;
}

CommandResult velloran(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VELLORAN_PROGRAM);
    return runCommand(arguments);
}

class DiscSource : public ::testing::TestWithParam<bool> {
protected:
    bool throughDevice() const { return GetParam(); }
};

// The whole disc, listed, read and rescued from the image or its loop device: every file of
// the source tree with its size, its bytes, its place as xorriso gives it, the volume's label.
TEST_P(DiscSource, ListsReadsRescuesAndPlacesEveryFile)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    if (throughDevice())
        VELLORAN_REQUIRE_LOOP();
    TempDir work;
    TreeBuilder tree(work / "tree");
    tree.addVariety();
    tree.file("big/several sectors.bin", 5 * Sector + 77);
    tree.file("a/b/c/d/e/f/g/h/deep.txt", 10);
    const fs::path image = work / "disc.iso";
    DiscImage::build(tree.root(), "SECTORDISC", image);
    std::unique_ptr<LoopDevice> loop;
    if (throughDevice())
        loop = std::make_unique<LoopDevice>(image);
    const std::string source = throughDevice() ? loop->path() : image.string();

    const fs::path save = work / "save";
    fs::create_directory(save);
    const fs::path report = work / "report.json";
    const CommandResult result =
        velloran({"--check", source, "--rescue", save.string(), "--report", report.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const Json json = reportOf(report);
    const Json& drive = json["drive"];
    EXPECT_EQ(drive["label"], "SECTORDISC");
    EXPECT_EQ(drive["device"], source);
    EXPECT_EQ(drive["mount_point"], "");
    EXPECT_EQ(drive["read_through"], throughDevice() ? "device" : "image");
    EXPECT_GT(drive["volume_sectors"].get<std::int64_t>(), 0);
    const std::string root = drive["root"];

    std::map<std::string, std::int64_t> sizes;
    const Places expected = xorrisoPlaces(image, &sizes);
    ASSERT_FALSE(expected.empty());
    std::map<std::string, std::int64_t> listed;
    Places placed;
    for (const Json& file : json["files"]) {
        listed[file["path"]] = file["size"];
        EXPECT_EQ(file["result"], "ok") << file.dump();
        for (const Json& extent : file["extents"])
            placed[file["path"]].push_back({extent["first_sector"], extent["sectors"]});
    }
    std::map<std::string, std::int64_t> expectedSizes;
    Places expectedPlaces;
    for (const auto& [path, size] : sizes)
        expectedSizes[drivePath(root, path)] = size;
    for (const auto& [path, extents] : expected)
        // xorriso gives an empty file no sectors at all.
        if (!(extents.size() == 1 && extents[0].sectors == 0))
            expectedPlaces[drivePath(root, path)] = extents;
    EXPECT_EQ(listed, expectedSizes);
    EXPECT_EQ(placed, expectedPlaces);

    fs::remove(save / "SHA256SUMS");
    fs::remove(save / "velloran-rescue.txt");
    EXPECT_THAT(treeDifferences(tree.root(), save), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ImageOrLoopDevice, DiscSource, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LoopDevice" : "Image"; });

// Two images of one tree and one label, made a year apart: a rescue folder of the one is not
// continued by a check of the other, and is by a later check of the same.
TEST(DiscIdentity, ARescueContinuesOnlyTheSameVolume)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    TempDir work;
    TreeBuilder tree(work / "tree");
    tree.file("a.bin", 3000);
    tree.file("docs/b.txt", 10);
    const auto image = [&](const std::string& name, const std::string& made) {
        fs::path file = work / name;
        const CommandResult result =
            runCommand({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-V", "SAME",
                        "--modification-date=" + made, "-o", file.string(), tree.root().string()});
        EXPECT_TRUE(result.ok()) << result.output;
        return file;
    };
    const fs::path first = image("first.iso", "2020010112000000");
    const fs::path second = image("second.iso", "2021010112000000");
    const fs::path save = work / "save";
    fs::create_directory(save);
    const auto rescue = [&](const fs::path& disc) {
        // Map mode: a later pass meets the folders the earlier one made without a failure.
        return velloran(
            {"--check", disc.string(), "--rescue", save.string(), "--format", "json", "--map"});
    };

    const CommandResult made = rescue(first);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string record = readFile(save / "velloran-rescue.txt");
    EXPECT_NE(record.find("\nvolume\tSAME"), std::string::npos) << record;

    const CommandResult other = rescue(second);
    EXPECT_EQ(other.exitCode, 2) << other.output;
    EXPECT_NE(other.output.find("rescue of another disc (SAME)"), std::string::npos)
        << other.output;
    EXPECT_EQ(readFile(save / "velloran-rescue.txt"), record);

    const CommandResult again = rescue(first);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// A loop device over an image whose bad sectors the fault file system plans: inside two files,
// in a folder's directory, and in free space past the files.
class BadSectorDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELLORAN_REQUIRE_FUSE();
        VELLORAN_REQUIRE_LOOP();
        TreeBuilder tree(m_work / "tree");
        tree.file("data.bin", 10 * Sector);
        tree.file("tail.bin", 2 * Sector + 904);
        tree.file("good.bin", 3 * Sector);
        tree.file("BAD/hidden.bin", 100);
        fs::create_directory(m_work / "served");
        const fs::path image = m_work / "served/disc.iso";
        // Rock Ridge alone: one tree of directories, so the folder has one directory sector.
        const CommandResult made =
            runCommand({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-V", "BADDISC", "-o",
                        image.string(), tree.root().string()});
        ASSERT_TRUE(made.ok()) << made.output;
        const Places places = xorrisoPlaces(image);
        m_data = places.at("/data.bin").at(0).first;
        m_tail = places.at("/tail.bin").at(0).first;
        m_folder = folderSector(image, "BAD");
        ASSERT_GT(m_folder, 0);
        m_free = static_cast<std::int64_t>(fs::file_size(image)) / Sector - 1;
        m_bad = {m_data + 3, m_tail + 2, m_folder, m_free};
        std::string plan = "log " + (m_work / "reads.log").string() + "\n";
        for (const std::int64_t sector : m_bad)
            plan += "eio disc.iso " + std::to_string(sector * Sector) + " " +
                    std::to_string(sector * Sector + Sector - 1) + "\n";
        FaultMountOptions options;
        options.workParent = m_work.path();
        m_mount = std::make_unique<FaultMount>(m_work / "served", plan, options);
        m_loop = std::make_unique<LoopDevice>(m_mount->mountPoint() / "disc.iso");
    }

    // The directory sector of the root's folder `name`, as isoinfo lists the root: "[ 34 02]".
    static std::int64_t folderSector(const fs::path& image, const std::string& name)
    {
        const CommandResult listing = runCommand({"isoinfo", "-l", "-i", image.string()});
        std::istringstream lines(listing.output);
        static const std::regex entry(R"(^d.*\[\s*(\d+)\s+\d+\]\s+(\S+)\s*$)");
        for (std::string text; std::getline(lines, text);) {
            std::smatch match;
            if (std::regex_match(text, match, entry) && match[2] == name)
                return std::stoll(match[1]);
        }
        return -1;
    }

    // How many reads the fault file system served that touched `sector`.
    std::int64_t readsOf(std::int64_t sector) const
    {
        std::istringstream lines(fileText());
        std::int64_t count = 0;
        for (std::string path, result; lines >> path;) {
            std::int64_t offset = 0;
            std::int64_t size = 0;
            lines >> offset >> size >> result;
            if (offset < (sector + 1) * Sector && offset + size > sector * Sector)
                count += 1;
        }
        return count;
    }

    std::string fileText() const
    {
        const fs::path log = m_work / "reads.log";
        return fs::exists(log) ? readFile(log) : std::string();
    }

    Json check(const std::vector<std::string>& options)
    {
        const fs::path report = m_work / "report.json";
        std::vector<std::string> arguments = {"--check", m_loop->path(), "--report",
                                              report.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const CommandResult result = velloran(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        return reportOf(report);
    }

    TempDir m_work;
    std::unique_ptr<FaultMount> m_mount;
    std::unique_ptr<LoopDevice> m_loop;
    std::int64_t m_data = 0;
    std::int64_t m_tail = 0;
    std::int64_t m_folder = 0;
    std::int64_t m_free = 0;
    std::vector<std::int64_t> m_bad;
};

// Map mode: exactly each file's bad sectors, the folder as an other error, nothing of free
// space; no bad sector read more than twice.
TEST_F(BadSectorDevice, MapModeFindsExactlyTheBadSectorsReadingEachAtMostTwice)
{
    const Json json = check({"--map"});
    EXPECT_EQ(json["drive"]["read_through"], "device");
    const std::string root = json["drive"]["root"];
    struct Expected {
        std::string path;
        std::vector<Json> ranges;
    };
    const Json data = Json::parse(R"([
        {"offset": 0, "length": 6144, "status": "read"},
        {"offset": 6144, "length": 2048, "status": "unreadable"},
        {"offset": 8192, "length": 12288, "status": "read"}])");
    const Json tail = Json::parse(R"([
        {"offset": 0, "length": 4096, "status": "read"},
        {"offset": 4096, "length": 904, "status": "unreadable"}])");
    const Json good = Json::parse(R"([{"offset": 0, "length": 6144, "status": "read"}])");
    const struct {
        std::string name;
        Json ranges;
        std::int64_t firstSector;
    } files[] = {{"data.bin", data, m_data}, {"tail.bin", tail, m_tail}, {"good.bin", good, -1}};
    for (const auto& f : files) {
        const Json* file = fileIn(json, root + f.name);
        ASSERT_NE(file, nullptr) << f.name << json.dump(1);
        Json ranges = (*file)["ranges"];
        for (Json& range : ranges) {
            range.erase("first_sector");
        }
        EXPECT_EQ(ranges, f.ranges) << f.name;
    }
    EXPECT_EQ((*fileIn(json, root + "data.bin"))["ranges"][1]["first_sector"], m_data + 3);
    EXPECT_EQ((*fileIn(json, root + "tail.bin"))["ranges"][1]["first_sector"], m_tail + 2);
    EXPECT_EQ(fileIn(json, root + "BAD\\hidden.bin"), nullptr);
    ASSERT_EQ(json["other_errors"].size(), 1U) << json["other_errors"].dump();
    EXPECT_NE(json["other_errors"][0]["message"].get<std::string>().find(root + "BAD\\"),
              std::string::npos);
    EXPECT_EQ(json["counts"]["files_listed"], 3);
    // Where on the disc the folder's directory lies.
    const Json folder = {
        {"path", root + "BAD\\"},
        {"extents", Json::array({Json{{"first_sector", m_folder}, {"sectors", 1}}})}};
    EXPECT_EQ(json["unreadable_folders"], Json::array({folder}));
    for (const std::int64_t sector : m_bad)
        EXPECT_LE(readsOf(sector), 2) << "sector " << sector << "\n" << fileText();
    EXPECT_EQ(readsOf(m_free), 0);
    EXPECT_GE(readsOf(m_data + 3), 1);
}

// The default mode: each damaged file fails at the block holding its bad sector's first byte.
TEST_F(BadSectorDevice, TheDefaultModeReportsTheFailingBlock)
{
    const Json json = check({});
    const std::string root = json["drive"]["root"];
    const struct {
        std::string name;
        std::int64_t firstByte;
        std::int64_t sector;
    } files[] = {{"data.bin", 6144, m_data + 3}, {"tail.bin", 4096, m_tail + 2}};
    for (const auto& f : files) {
        const Json* file = fileIn(json, root + f.name);
        ASSERT_NE(file, nullptr) << f.name;
        EXPECT_EQ((*file)["result"], "read_error");
        EXPECT_EQ((*file)["first_byte"], f.firstByte);
        EXPECT_EQ((*file)["last_byte"], f.firstByte + 511);
        EXPECT_EQ((*file)["first_sector"], f.sector);
    }
    EXPECT_EQ((*fileIn(json, root + "good.bin"))["result"], "ok");
    EXPECT_EQ(json["other_errors"].size(), 1U);
}

}  // namespace
}  // namespace velloran::test
