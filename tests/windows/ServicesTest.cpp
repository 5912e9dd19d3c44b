/*
 * Exercises WindowsFileServices against real files in a scratch folder. It checks folder listings
 * and their error codes, aligned reads of exact byte ranges, which paths can be opened, the open
 * file's modification time, the folder helpers, and the drive list with its type mapping. Failures
 * are checked by the Windows error code carried by the thrown PlatformError, through failureOf.
 */
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "TestFolders.h"
#include "platform/windows/WideText.h"

namespace velloran {
namespace {

using test::failureOf;

class Services : public ::testing::Test {
protected:
    // Declared before m_files, so it is built first and can be handed to m_files at construction.
    SystemDriveSource m_drives;
    WindowsFileServices m_files{m_drives};
    test::ScratchFolder m_dir;
};

// Gathers name and kind pairs and sorts them bytewise, so the check does not depend on listing
// order. Uppercase sorts before lowercase: "A.TXT", "SUB", then the lowercase names.
std::vector<std::pair<std::string, EntryKind>> kindsOf(const FolderListing& listing)
{
    std::vector<std::pair<std::string, EntryKind>> kinds;
    for (const FolderEntry& entry : listing.entries) {
        // Each entry carries its own failure code; a nonzero code names the entry in the message.
        EXPECT_EQ(entry.failure, 0) << entry.name;
        kinds.emplace_back(entry.name, entry.kind);
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

TEST_F(Services, ListsFilesAndFoldersWithTheirKindsAndExactNames)
{
    test::writeFile(m_dir / "A.TXT", "a");
    test::writeFile(m_dir / "caf\xc3\xa9 \xe6\x97\xa5.txt", "b");
    test::writeFile(m_dir / "trailing.", "");  // only a \\?\ path keeps the dot
    test::makeFolder(m_dir / "SUB");
    test::writeFile(m_dir / "SUB\\INNER", "c");
    // The hidden file must still be listed.
    test::setAttributes(m_dir / "A.TXT", FILE_ATTRIBUTE_HIDDEN);

    const FolderListing listing = m_files.listFolder(m_dir.path());
    EXPECT_EQ(listing.failure, 0);
    EXPECT_EQ(kindsOf(listing), (std::vector<std::pair<std::string, EntryKind>>{
                                    {"A.TXT", EntryKind::File},
                                    {"SUB", EntryKind::Folder},
                                    {"caf\xc3\xa9 \xe6\x97\xa5.txt", EntryKind::File},
                                    {"trailing.", EntryKind::File},
                                }));
    // Exactly one entry shows the listing holds no "." or ".." entries and does not descend into
    // subfolders, since SUB\INNER is absent from the top listing.
    EXPECT_TRUE(m_files.listFolder(m_dir / "SUB\\").entries.size() == 1);
}

TEST_F(Services, FoldersThatCannotBeListedThrowWithTheirCode)
{
    test::writeFile(m_dir / "FILE", "x");
    EXPECT_EQ(failureOf([&] { m_files.listFolder(m_dir / "MISSING\\"); }), ERROR_FILE_NOT_FOUND);
    // A file named with a trailing backslash is refused as not a folder.
    EXPECT_EQ(failureOf([&] { m_files.listFolder(m_dir / "FILE\\"); }), ERROR_DIRECTORY);
    EXPECT_EQ(failureOf([&] { m_files.listFolder("not a path"); }), ERROR_BAD_PATHNAME);
    EXPECT_EQ(failureOf([&] { m_files.filesInFolder(m_dir / "MISSING\\"); }), ERROR_FILE_NOT_FOUND);
    // After the failed calls, only FILE is listed.
    EXPECT_TRUE(m_files.listFolder(m_dir.path()).entries.size() == 1);
}

TEST_F(Services, ReadsExactlyTheAskedBytesThroughAlignedSectors)
{
    const std::string bytes = test::patternBytes(3 * 4096 + 100);
    test::writeFile(m_dir / "DATA.BIN", bytes);
    EXPECT_EQ(m_files.fileSize(m_dir / "DATA.BIN"), static_cast<std::int64_t>(bytes.size()));
    m_files.open(m_dir / "DATA.BIN");

    // Blocks that start, end or both off a sector boundary, span sectors, or end the file.
    const struct {
        std::int64_t offset;
        std::int32_t count;
    } blocks[] = {{0, 512},
                  {1, 10},
                  {4095, 2},
                  {100, 8192},
                  {3 * 4096, 100},
                  {3 * 4096 + 99, 1},
                  {0, static_cast<std::int32_t>(bytes.size())}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(std::to_string(b.offset) + "+" + std::to_string(b.count));
        // Two guard bytes of '#' around the target catch any write outside the asked range, even
        // though the reads underneath are aligned to sectors.
        std::string got(static_cast<std::size_t>(b.count) + 2, '#');
        m_files.read(b.offset, got.data() + 1, b.count);
        EXPECT_EQ(got.substr(1, got.size() - 2), bytes.substr(static_cast<std::size_t>(b.offset),
                                                              static_cast<std::size_t>(b.count)));
        EXPECT_EQ(got.front(), '#');
        EXPECT_EQ(got.back(), '#');
    }
    // Past the end is a short read, and a short read fails.
    char buffer[16];
    // The file ends at 3*4096+100, so only 5 of the 10 asked bytes exist: the short read fails
    // instead of returning part of the data.
    EXPECT_EQ(failureOf([&] { m_files.read(3 * 4096 + 95, buffer, 10); }), ERROR_HANDLE_EOF);
    EXPECT_EQ(failureOf([&] { m_files.read(1 << 20, buffer, 1); }), ERROR_HANDLE_EOF);
    m_files.close();
    // A second close on an already closed file passes without throwing.
    m_files.close();
    EXPECT_EQ(failureOf([&] { m_files.read(0, buffer, 1); }), ERROR_INVALID_HANDLE);
}

TEST_F(Services, OnlyRegularFilesAreOpened)
{
    test::makeFolder(m_dir / "SUB");
    // A folder is refused with ERROR_ACCESS_DENIED by both open and fileSize.
    EXPECT_EQ(failureOf([&] { m_files.open(m_dir / "SUB"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(failureOf([&] { m_files.fileSize(m_dir / "SUB"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(failureOf([&] { m_files.open(m_dir / "MISSING"); }), ERROR_FILE_NOT_FOUND);
    // A device name is just a name in a \\?\ path: there is no such file.
    EXPECT_EQ(failureOf([&] { m_files.open(m_dir / "CON"); }), ERROR_FILE_NOT_FOUND);
}

// What tells a later rescue pass that the file is the one its partial copy was made of.
TEST_F(Services, TheOpenFileTellsWhenItWasModified)
{
    test::writeFile(m_dir / "OLD.TXT", "old");
    {
        // Opened only for writing attributes and closed before the services open the file, so the
        // time is set by another handle.
        const HANDLE file =
            ::CreateFileW((L"\\\\?\\" + toWide(m_dir / "OLD.TXT")).c_str(), FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // 2009-07-14 10:22:03.9999999 UTC, in 100-nanosecond steps since 1601.
        const std::uint64_t steps = (std::uint64_t{1247566923} + 11644473600) * 10000000 + 9999999;
        const FILETIME written{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
        EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
        ::CloseHandle(file);
    }
    // modifiedTime reads from the open file, not from a path, so with no file open it fails.
    EXPECT_EQ(failureOf([&] { m_files.modifiedTime(); }), ERROR_INVALID_HANDLE);
    m_files.open(m_dir / "OLD.TXT");
    // The FILETIME ends in 9999999 steps, just short of the next second, yet the result is
    // 1247566923, not 1247566924: the fraction is dropped, not rounded.
    EXPECT_EQ(m_files.modifiedTime(), 1247566923);
    m_files.close();
}

TEST_F(Services, FolderHelpers)
{
    test::writeFile(m_dir / "ONE", "");
    test::writeFile(m_dir / "TWO", "");
    test::makeFolder(m_dir / "b");
    test::makeFolder(m_dir / "A");
    test::writeFile(m_dir / "A\\DEEP", "");
    // Only plain files at the top level are returned, not folders or A\DEEP; the names are sorted
    // here because no order is checked.
    std::vector<std::string> names = m_files.filesInFolder(m_dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(m_files.subfolders(m_dir.path()), (std::vector<std::string>{"A", "b"}));

    // A lowercase letter is accepted; the result starts with the uppercase drive and ends with a
    // backslash.
    const std::string current = m_files.currentFolder('c');
    EXPECT_EQ(current.substr(0, 3), "C:\\");
    EXPECT_EQ(current.back(), '\\');
    // A letter whose drive has no current folder fails with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(failureOf([&] { m_files.currentFolder('Q'); }), ERROR_PATH_NOT_FOUND);
}

TEST_F(Services, DrivesComeFromTheSystemWithTheirTypes)
{
    const std::vector<DriveInfo> drives = m_files.drives();
    ASSERT_FALSE(drives.empty());
    // The drive list is expected in ascending letter order.
    EXPECT_TRUE(
        std::is_sorted(drives.begin(), drives.end(),
                       [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; }));
    const auto c = std::find_if(drives.begin(), drives.end(),
                                [](const DriveInfo& d) { return d.letter == 'C'; });
    ASSERT_NE(c, drives.end());
    EXPECT_EQ(c->type, DriveType::Fixed);

    // Only DRIVE_CDROM and DRIVE_FIXED get types of their own; the loop below checks that each
    // other system type maps to Other.
    EXPECT_EQ(SystemDriveSource::typeOf(DRIVE_CDROM), DriveType::Optical);
    EXPECT_EQ(SystemDriveSource::typeOf(DRIVE_FIXED), DriveType::Fixed);
    for (unsigned other :
         {DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR, DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_RAMDISK})
        EXPECT_EQ(SystemDriveSource::typeOf(other), DriveType::Other);
}

}  // namespace
}  // namespace velloran
