// The services on drives that Windows reports as CD-ROM drives. Under Wine, scripts/wine-tests.sh
// maps them and names them in the environment; elsewhere these tests are skipped.
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "TestFolders.h"

namespace velloran {
namespace {

using test::failureOf;

// Uses two CD-ROM drives named in the environment, one holding a disc whose files come from a
// folder on disk and one empty. The label is read but is not needed to run.
class OpticalDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELLORAN_SKIP_UNLESS(!m_disc.empty() && !m_source.empty() && !m_empty.empty(),
                             "no CD-ROM drives mapped for the tests (scripts/wine-tests.sh)");
    }

    // Looks the letter up among the drives the services report.
    DriveType typeOf(char letter)
    {
        for (const DriveInfo& drive : m_files.drives()) {
            if (drive.letter == letter)
                return drive.type;
        }
        // A letter the services do not report gives Other, so a missing drive fails the Optical
        // expectation instead of stopping the test.
        return DriveType::Other;
    }

    SystemDriveSource m_drives;
    WindowsFileServices m_files{m_drives};
    const std::string m_disc = test::environment("VELLORAN_WINE_DISC_DRIVE");
    const std::string m_source = test::environment("VELLORAN_WINE_DISC_SOURCE");
    const std::string m_label = test::environment("VELLORAN_WINE_DISC_LABEL");
    const std::string m_empty = test::environment("VELLORAN_WINE_EMPTY_DRIVE");
};

TEST_F(OpticalDrive, IsAnOpticalDriveWithItsLabel)
{
    // Each drive is named by its root path, whose first character is its letter; currentFolder of
    // the disc drive gives that root back.
    EXPECT_EQ(typeOf(m_disc[0]), DriveType::Optical);
    EXPECT_EQ(typeOf(m_empty[0]), DriveType::Optical);
    EXPECT_EQ(m_files.volumeLabel(m_disc), m_label);
    EXPECT_EQ(m_files.currentFolder(m_disc[0]), m_disc);
    // volumeLabel takes only a drive root; a folder beneath it is refused with ERROR_BAD_PATHNAME.
    EXPECT_EQ(failureOf([&] { m_files.volumeLabel(m_disc + "DIR\\"); }), ERROR_BAD_PATHNAME);
}

TEST_F(OpticalDrive, WithoutADiscItIsNotReady)
{
    // Every service on the empty drive, whether given the root or a folder under it, fails with
    // ERROR_NOT_READY.
    EXPECT_EQ(failureOf([&] { m_files.listFolder(m_empty); }), ERROR_NOT_READY);
    EXPECT_EQ(failureOf([&] { m_files.listFolder(m_empty + "DIR\\"); }), ERROR_NOT_READY);
    EXPECT_EQ(failureOf([&] { m_files.volumeLabel(m_empty); }), ERROR_NOT_READY);
    EXPECT_EQ(failureOf([&] { m_files.currentFolder(m_empty[0]); }), ERROR_NOT_READY);
    EXPECT_EQ(failureOf([&] { m_files.filesInFolder(m_empty); }), ERROR_NOT_READY);
}

TEST_F(OpticalDrive, ADiscIsListedReadAndRescued)
{
    // A scratch folder made inside the source folder shows up on the disc; its relative name is
    // then used to reach it through the drive.
    const test::ScratchFolder onDisc(m_source);
    const std::string name = onDisc.path().substr(m_source.size());
    const std::string bytes = test::patternBytes(100000);
    test::writeFile(onDisc / "DATA.BIN", bytes);
    test::makeFolder(onDisc / "SUB");

    const std::string folder = m_disc + name;
    FolderListing listing = m_files.listFolder(folder);
    ASSERT_EQ(listing.entries.size(), 2u);
    // The listing's order is not fixed, so the entries are sorted by name first; DATA.BIN sorts
    // before SUB.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    EXPECT_EQ(listing.entries[0].name, "DATA.BIN");
    EXPECT_EQ(listing.entries[0].kind, EntryKind::File);
    EXPECT_EQ(listing.entries[1].kind, EntryKind::Folder);

    m_files.open(folder + "DATA.BIN");
    std::string block(2048, '\0');
    // The read starts at the unaligned offset 92260 and ends at 94308, inside the 100000-byte
    // file.
    m_files.read(90 * 1024 + 100, block.data(), 2048);
    EXPECT_EQ(block, bytes.substr(90 * 1024 + 100, 2048));
    m_files.close();

    const test::ScratchFolder rescue;
    // Copying off the disc needs an open rescue folder; it is opened by its identity as in every
    // rescue.
    m_files.openRescueFolder(rescue.path(), m_files.folderIdentity(rescue.path()));
    m_files.copyFile(folder + "DATA.BIN", rescue.path(), false, nullptr);
    EXPECT_EQ(test::readFile(rescue / "DATA.BIN"), bytes);
    // Only DATA.BIN remains, so the copy left no temporary beside it.
    EXPECT_EQ(test::namesIn(rescue.path()), std::vector<std::string>{"DATA.BIN"});
}

}  // namespace
}  // namespace velloran
