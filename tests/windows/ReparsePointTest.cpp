// Links are never followed. Wine cannot make Windows links (CreateSymbolicLinkW does nothing
// there), so scripts/wine-tests.sh lays out Unix symbolic links, which Wine shows as reparse
// points when they lead to folders; elsewhere these tests are skipped.
//   links: real (holding file.txt), dirlink -> real, outside (empty),
//          rescue (holding escape -> ../outside)
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "TestFolders.h"
#include "platform/TemporaryName.h"
#include "platform/windows/WideText.h"

namespace velloran {
namespace {

using test::failureOf;

class ReparsePoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELLORAN_SKIP_UNLESS(!m_links.empty(),
                             "no links laid out for the tests (scripts/wine-tests.sh)");
    }

    SystemDriveSource m_drives;
    WindowsFileServices m_files{m_drives};
    const std::string m_links = test::environment("VELLORAN_WINE_LINKS");
};

TEST_F(ReparsePoints, AreNeitherListedNorFollowed)
{
    bool sawReal = false;
    for (const FolderEntry& entry : m_files.listFolder(m_links).entries) {
        EXPECT_NE(entry.name, "dirlink");
        sawReal = sawReal || entry.name == "real";
    }
    EXPECT_TRUE(sawReal);
    EXPECT_EQ(m_files.subfolders(m_links), (std::vector<std::string>{"outside", "real", "rescue"}));
    // The folder is not empty of things that are not folders: the link counts.
    EXPECT_EQ(m_files.filesInFolder(m_links).size(), 1u);

    const int refused = ERROR_CANT_ACCESS_FILE;
    EXPECT_EQ(failureOf([&] { m_files.listFolder(m_links + "dirlink\\"); }), refused);
    EXPECT_EQ(failureOf([&] { m_files.filesInFolder(m_links + "dirlink\\"); }), refused);
    EXPECT_EQ(failureOf([&] { m_files.folderIdentity(m_links + "dirlink\\"); }), refused);
    EXPECT_EQ(failureOf([&] { m_files.fileSize(m_links + "dirlink"); }), refused);
    EXPECT_NE(failureOf([&] { m_files.open(m_links + "dirlink"); }), 0);
}

TEST_F(ReparsePoints, NoWriteGoesThroughOneOutOfTheRescueFolder)
{
    const std::string rescue = m_links + "rescue\\";
    // What looks like a leftover temporary behind the link is not the rescue folder's to sweep.
    const std::string behind = m_links + "outside\\" + temporaryName(2147483640L, 1);
    test::writeFile(behind, "not beneath");
    m_files.openRescueFolder(rescue, m_files.folderIdentity(rescue));
    EXPECT_TRUE(test::exists(behind));
    ::DeleteFileW((L"\\\\?\\" + toWide(behind)).c_str());
    const int refused = ERROR_CANT_ACCESS_FILE;
    EXPECT_EQ(failureOf([&] { m_files.createFolder(rescue + "escape\\NEW\\"); }), refused);
    EXPECT_EQ(failureOf([&] {
                  m_files.copyFile(m_links + "real\\file.txt", rescue + "escape\\", true, nullptr);
              }),
              refused);
    EXPECT_EQ(failureOf([&] { m_files.startCopy(rescue + "escape\\", "NEW", 1, true); }), refused);
    EXPECT_EQ(failureOf([&] { m_files.reopenCopy(rescue + "escape\\file.txt", 5); }), refused);
    EXPECT_EQ(failureOf([&] { m_files.removeFile(rescue + "escape\\file.txt"); }), refused);
    EXPECT_EQ(failureOf([&] {
                  struct None final : Digest {
                      void add(const void*, std::size_t) override {}
                      std::string finish() override { return {}; }
                  } none;
                  m_files.digestFile(rescue + "escape\\file.txt", none);
              }),
              refused);
    EXPECT_EQ(test::namesIn(m_links + "outside\\"), std::vector<std::string>{});
    EXPECT_EQ(failureOf([&] { m_files.openRescueFolder(m_links + "dirlink\\", {}); }), refused);
}

}  // namespace
}  // namespace velloran
