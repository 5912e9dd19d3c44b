// The window over the real Linux services with discs nobody mounted: a disc image file opened
// from the menu, and an optical drive whose device holds a disc (a loop device of 2,048-byte
// sectors stands in for /dev/sr0). Both are read through their own sectors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CheckWindow.h"
#include "support/Command.h"
#include "support/DiscImage.h"
#include "support/LoopDevice.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Message = std::pair<std::string, std::string>;

// What the file list must show for the tree: "D:\with space\file name 2.txt" and its size.
std::set<std::pair<std::string, std::string>> expectedFiles(const fs::path& tree,
                                                            const std::string& root)
{
    std::set<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file())
            continue;
        std::string path = fs::relative(entry.path(), tree).string();
        for (char& c : path)
            if (c == '/')
                c = '\\';
        files.emplace(root + path, withCommas(entry.file_size()));
    }
    return files;
}

std::set<std::pair<std::string, std::string>> listedFiles(CheckWindow& w)
{
    std::set<std::pair<std::string, std::string>> files;
    for (const Row& row : w.rows("fileList"))
        files.emplace(row[1], row[2]);
    return files;
}

class ImageWindowTest : public ::testing::Test {
protected:
    ImageWindowTest() : m_tree(m_work / "tree")
    {
        m_tree.addVariety();
        m_tree.file("big/several sectors.bin", 5 * 2048 + 77);
    }

    // The checked window's lists: every file of the tree listed and checked, no error.
    void expectEveryFileChecked(CheckWindow& w)
    {
        EXPECT_EQ(listedFiles(w), expectedFiles(m_tree.root(), "D:\\"));
        EXPECT_EQ(w.rows("checkedList").size(), w.rows("fileList").size());
        EXPECT_THAT(w.rows("errorList"), IsEmpty());
        EXPECT_EQ(w.otherErrorsBox(), "");
        EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
    }

    TempDir m_work;
    TreeBuilder m_tree;
};

TEST_F(ImageWindowTest, AnImageOpenedFromTheMenuIsListedWithItsLabelAndCheckedThroughItself)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    const fs::path image = m_work / "disc.iso";
    DiscImage::build(m_tree.root(), "IMAGEDISC", image);
    const fs::path notes = m_work / "notes.txt";
    writeFile(notes, std::string(64 * 1024, 'x'));

    CheckWindow w(std::make_unique<FixedDriveSource>(std::vector<OpticalDrive>{}));
    ASSERT_THAT(w.driveList(), IsEmpty());

    w.openImage(notes);
    EXPECT_THAT(w.driveList(), IsEmpty());
    EXPECT_THAT(w.messages(),
                ElementsAre(Message{"ISO 9660またはUDFのイメージではありません", "Velloran"}));
    w.messages().clear();

    w.openImage(image);
    EXPECT_THAT(w.driveList(), ElementsAre("D:\\IMAGEDISC"));
    EXPECT_EQ(w.form().state().discRoot, "D:\\");
    EXPECT_TRUE(w.messages().empty());
    const DriveReading reading = w.files().readingOf("D:\\");
    EXPECT_EQ(reading.through, ReadThrough::Image);
    EXPECT_EQ(reading.source, fs::canonical(image).string());

    w.check();
    expectEveryFileChecked(w);

    // Opened again: the same drive, not a second one.
    w.openImage(image);
    EXPECT_THAT(w.driveList(), ElementsAre("D:\\IMAGEDISC"));
}

TEST_F(ImageWindowTest, AnOpticalDriveNobodyMountedIsListedWithItsLabelAndChecked)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    VELLORAN_REQUIRE_LOOP();
    const fs::path image = m_work / "disc.iso";
    DiscImage::build(m_tree.root(), "UNMOUNTED", image);
    const LoopDevice loop(image);

    CheckWindow w(std::make_unique<FixedDriveSource>(
        std::vector<OpticalDrive>{OpticalDrive{"sr0", "", loop.path(), ""}}));
    EXPECT_THAT(w.driveList(), ElementsAre("D:\\UNMOUNTED"));
    EXPECT_EQ(w.files().readingOf("D:\\").through, ReadThrough::Device);

    w.check();
    expectEveryFileChecked(w);
}

}  // namespace
}  // namespace velloran::test
