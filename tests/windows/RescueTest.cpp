/*
 * Checks the Windows file services on a real disk. The rescue folder is opened by its identity,
 * held open, and is the only place writes may go. Copies are made whole from a source file, or
 * written piece by piece through a CopyWriter that makes the file appear under its name only on
 * finish; a reopened copy is updated in place. The services also read and append their own files,
 * remove maps, digest copies and cancel work in progress. Most tests use the Rescue fixture, which
 * opens a fresh RESCUE folder beside an uncreated SOURCE folder. Sizes and bytes are read back
 * straight through Win32 and not through the services under test.
 */
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFolders.h"
#include "platform/FolderInUse.h"
#include "platform/TemporaryName.h"
#include "platform/windows/WideText.h"

namespace velloran {
namespace {

using test::failureOf;

// 2^30 as a 64-bit value, so that 5 * GiB and 4 * GiB + 1000 cannot overflow.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// Up to `count` bytes of the file `path` at `offset`, read back through the system.
std::string bytesAt(const std::string& path, std::int64_t offset, DWORD count)
{
    const HANDLE file = ::CreateFileW((L"\\\\?\\" + toWide(path)).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(count, '?');
    OVERLAPPED at{};
    // The 64-bit offset is split into the two 32-bit halves of the OVERLAPPED, so 4 GiB + 1000
    // gives Offset 1000 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    // A failed open or read gives back no bytes.
    if (file == INVALID_HANDLE_VALUE || !::ReadFile(file, bytes.data(), count, &got, &at))
        got = 0;
    ::CloseHandle(file);
    // The '?'-filled buffer is cut to the bytes actually read, so a read running past the end is
    // short: 10 bytes asked 5 before the end give back 5.
    bytes.resize(got);
    return bytes;
}

// The file's size, or -1 when its attributes cannot be read.
std::int64_t sizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW((L"\\\\?\\" + toWide(path)).c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The high and low 32-bit halves are joined into one size.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

// Passes a string's bytes to CopyWriter::write at the given offset.
void write(CopyWriter& copy, std::int64_t offset, const std::string& bytes)
{
    copy.write(offset, bytes.data(), bytes.size());
}

// A source folder, and a rescue folder opened as the services' one.
class Rescue : public ::testing::Test {
protected:
    // Each test starts with an empty RESCUE folder, opened by the identity taken just now.
    void SetUp() override
    {
        test::makeFolder(m_rescue);
        m_files.openRescueFolder(m_rescue, m_files.folderIdentity(m_rescue));
    }

    // The drive source is declared before the services that are built from it, so it is
    // constructed first.
    SystemDriveSource m_drives;
    WindowsFileServices m_files{m_drives};
    test::ScratchFolder m_dir;
    // Both paths end in a backslash. SOURCE is not created here; each test that needs it makes it.
    const std::string m_source = m_dir / "SOURCE\\";
    const std::string m_rescue = m_dir / "RESCUE\\";
};

// Runs without the fixture so that nothing holds the folders open.
TEST(FolderIdentity, NamesOneRealFolder)
{
    SystemDriveSource drives;
    WindowsFileServices files(drives);
    test::ScratchFolder dir;
    test::makeFolder(dir / "A");
    test::makeFolder(dir / "B");
    test::writeFile(dir / "FILE", "");

    // A folder gives the same identity with or without its trailing backslash, and a different
    // folder gives a different one.
    const FolderIdentity a = files.folderIdentity(dir / "A\\");
    EXPECT_EQ(files.folderIdentity(dir / "A"), a);
    EXPECT_FALSE(files.folderIdentity(dir / "B\\") == a);
    // A file gives ERROR_DIRECTORY and a missing path gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(failureOf([&] { files.folderIdentity(dir / "FILE\\"); }), ERROR_DIRECTORY);
    EXPECT_EQ(failureOf([&] { files.folderIdentity(dir / "NONE\\"); }), ERROR_FILE_NOT_FOUND);

    // Another folder at the same path is another folder.
    ASSERT_TRUE(::MoveFileExW((L"\\\\?\\" + toWide(dir / "A")).c_str(),
                              (L"\\\\?\\" + toWide(dir / "OLD")).c_str(), 0));
    // A new folder at the old path has its own identity, so opening the path with the old identity
    // fails with ERROR_FILE_INVALID.
    test::makeFolder(dir / "A");
    EXPECT_FALSE(files.folderIdentity(dir / "A\\") == a);
    EXPECT_EQ(failureOf([&] { files.openRescueFolder(dir / "A\\", a); }), ERROR_FILE_INVALID);
}

// While the rescue folder is open it cannot be renamed, which fails with a sharing violation, or
// removed.
TEST_F(Rescue, TheOpenRescueFolderCannotBeRenamedOrRemoved)
{
    const std::wstring path = L"\\\\?\\" + toWide(m_dir / "RESCUE");
    EXPECT_FALSE(::MoveFileExW(path.c_str(), (L"\\\\?\\" + toWide(m_dir / "MOVED")).c_str(), 0));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::RemoveDirectoryW(path.c_str()));

    // Closing twice is allowed; once closed, the folder can be renamed.
    m_files.closeRescueFolder();
    m_files.closeRescueFolder();
    EXPECT_TRUE(::MoveFileExW(path.c_str(), (L"\\\\?\\" + toWide(m_dir / "MOVED")).c_str(), 0));
}

TEST_F(Rescue, WritesGoOnlyInsideTheOpenRescueFolder)
{
    test::makeFolder(m_source);
    test::writeFile(m_source + "A.TXT", "a");
    // Outside it, in a folder whose name only starts like it, or with none open: refused.
    for (const std::string& outside : {m_dir.path(), m_dir / "RESCUE2\\", m_source}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(failureOf([&] { m_files.createFolder(outside + "NEW\\"); }), ERROR_ACCESS_DENIED);
        EXPECT_EQ(failureOf([&] { m_files.copyFile(m_source + "A.TXT", outside, true, nullptr); }),
                  ERROR_ACCESS_DENIED);
    }
    m_files.closeRescueFolder();
    // With no rescue folder open, even the former rescue folder refuses writes.
    EXPECT_EQ(failureOf([&] { m_files.createFolder(m_rescue + "NEW\\"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(failureOf([&] { m_files.copyFile(m_source + "A.TXT", m_rescue, true, nullptr); }),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(test::namesIn(m_rescue), std::vector<std::string>{});
    // None of the refused attempts left a folder or a file behind.
    EXPECT_EQ(test::namesIn(m_dir.path()), (std::vector<std::string>{"RESCUE", "SOURCE"}));
}

// createFolder makes exactly one level: a missing parent gives ERROR_FILE_NOT_FOUND, an existing
// folder gives ERROR_ALREADY_EXISTS and a file as parent gives ERROR_DIRECTORY.
TEST_F(Rescue, CreateFolderMakesExactlyOneFolder)
{
    m_files.createFolder(m_rescue + "A\\");
    m_files.createFolder(m_rescue + "A\\B\\");
    EXPECT_EQ(test::namesIn(m_rescue + "A\\"), std::vector<std::string>{"B"});
    EXPECT_EQ(failureOf([&] { m_files.createFolder(m_rescue + "A\\"); }), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(failureOf([&] { m_files.createFolder(m_rescue + "X\\Y\\"); }), ERROR_FILE_NOT_FOUND);
    test::writeFile(m_rescue + "FILE", "");
    EXPECT_EQ(failureOf([&] { m_files.createFolder(m_rescue + "FILE\\SUB\\"); }), ERROR_DIRECTORY);
}

TEST_F(Rescue, CopiesBytesAndModificationTimeAsAnOrdinaryFile)
{
    test::makeFolder(m_source);
    const std::string bytes = test::patternBytes((3 << 20) + 1234);  // several copy chunks
    test::writeFile(m_source + "DATA.BIN", bytes);
    // The source is read-only, yet its copy must come out with neither the read-only nor the
    // hidden attribute.
    test::setAttributes(m_source + "DATA.BIN", FILE_ATTRIBUTE_READONLY);
    const std::uint64_t time = 130000000000000000ULL;  // 2012
    test::setModificationTime(m_source + "DATA.BIN", time);
    test::writeFile(m_source + "EMPTY", "");
    m_files.createFolder(m_rescue + "SUB\\");

    // The copy takes the source's file name inside the given destination folder.
    m_files.copyFile(m_source + "DATA.BIN", m_rescue + "SUB\\", false, nullptr);
    m_files.copyFile(m_source + "EMPTY", m_rescue + "SUB\\", false, nullptr);
    EXPECT_EQ(test::namesIn(m_rescue + "SUB\\"), (std::vector<std::string>{"DATA.BIN", "EMPTY"}));
    EXPECT_EQ(test::readFile(m_rescue + "SUB\\DATA.BIN"), bytes);
    EXPECT_EQ(test::modificationTime(m_rescue + "SUB\\DATA.BIN"), time);
    EXPECT_EQ(test::attributesOf(m_rescue + "SUB\\DATA.BIN") &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              0u);
    EXPECT_EQ(test::readFile(m_rescue + "SUB\\EMPTY"), "");
}

// The digest a copy is given sees exactly the bytes the copy holds, across copy chunks.
TEST_F(Rescue, ACopysDigestIsThatOfItsBytes)
{
    test::makeFolder(m_source);
    const std::string bytes = test::patternBytes((3 << 20) + 1234);
    test::writeFile(m_source + "DATA.BIN", bytes);
    // Both digests come from the services' own factory; expected is fed the source bytes directly.
    const std::unique_ptr<Digest> written = m_files.digests()->make(DigestKind::Sha256);
    const std::unique_ptr<Digest> expected = m_files.digests()->make(DigestKind::Sha256);
    expected->add(bytes.data(), bytes.size());

    m_files.copyFile(m_source + "DATA.BIN", m_rescue, false, written.get());
    EXPECT_EQ(written->finish(), expected->finish());
}

// The program's own files beside the copies: inside the rescue folder only, replaced whole.
TEST_F(Rescue, OwnFilesAreReadAndWrittenInsideTheRescueFolder)
{
    test::makeFolder(m_rescue + "SUB");
    test::makeFolder(m_rescue + "SUB\\DIR");
    test::writeFile(m_rescue + "SUB\\LIST", "earlier");

    // readFile gives nullopt for a missing file and throws when the file exceeds the size limit:
    // "earlier" is 7 bytes against a limit of 3.
    EXPECT_EQ(m_files.readFile(m_rescue + "SUB\\LIST", 100), "earlier");
    EXPECT_EQ(m_files.readFile(m_rescue + "SUB\\NONE", 100), std::nullopt);
    EXPECT_EQ(failureOf([&] { m_files.readFile(m_rescue + "SUB\\LIST", 3); }),
              ERROR_FILE_TOO_LARGE);
    EXPECT_NE(failureOf([&] { m_files.readFile(m_rescue + "SUB\\DIR", 100); }), 0);
    // entryAt tells files from folders and gives nullopt for a missing name.
    EXPECT_EQ(m_files.entryAt(m_rescue + "SUB\\LIST"), EntryKind::File);
    EXPECT_EQ(m_files.entryAt(m_rescue + "SUB\\DIR"), EntryKind::Folder);
    EXPECT_EQ(m_files.entryAt(m_rescue + "SUB\\NONE"), std::nullopt);

    // writeFile replaces the whole content, both over an existing file and as a new file directly
    // in the rescue folder.
    m_files.writeFile(m_rescue + "SUB\\LIST", "new");
    m_files.writeFile(m_rescue + "TOP", "top");
    EXPECT_EQ(test::readFile(m_rescue + "SUB\\LIST"), "new");
    EXPECT_EQ(test::readFile(m_rescue + "TOP"), "top");
    EXPECT_EQ(test::attributesOf(m_rescue + "TOP") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(failureOf([&] { m_files.writeFile(m_rescue + "SUB\\DIR", "x"); }), 0);
    // Writing over a folder and reading or writing outside the rescue folder each fail with some
    // nonzero code.
    EXPECT_NE(failureOf([&] { m_files.writeFile(m_dir / "OUTSIDE", "x"); }), 0);
    EXPECT_NE(failureOf([&] { m_files.readFile(m_dir / "OUTSIDE", 100); }), 0);
    EXPECT_EQ(test::namesIn(m_rescue), (std::vector<std::string>{"SUB", "TOP"}));
    EXPECT_EQ(test::namesIn(m_rescue + "SUB\\"), (std::vector<std::string>{"DIR", "LIST"}));
}

// A row is added in place to a regular file inside, or makes the file; nothing else takes it.
TEST_F(Rescue, ARowIsAddedOnlyToARegularFileInside)
{
    test::makeFolder(m_rescue + "DIR");
    test::writeFile(m_rescue + "LIST", "one\n");
    // appendFile adds to the end of LIST and creates NEW inside the existing DIR.
    m_files.appendFile(m_rescue + "LIST", "two\n");
    m_files.appendFile(m_rescue + "DIR\\NEW", "three\n");
    EXPECT_EQ(test::readFile(m_rescue + "LIST"), "one\ntwo\n");
    EXPECT_EQ(test::readFile(m_rescue + "DIR\\NEW"), "three\n");
    // A folder cannot be appended to, and neither can a file outside.
    EXPECT_NE(failureOf([&] { m_files.appendFile(m_rescue + "DIR", "x"); }), 0);
    EXPECT_NE(failureOf([&] { m_files.appendFile(m_dir / "OUTSIDE", "x"); }), 0);
    EXPECT_EQ(test::namesIn(m_rescue), (std::vector<std::string>{"DIR", "LIST"}));
}

// One run at a time: the folder the services hold is refused to another until let go.
TEST_F(Rescue, AFolderIsHeldByOneRunAtATime)
{
    // A second services object on the same drive source stands for another run.
    WindowsFileServices second{m_drives};
    const FolderIdentity accepted = second.folderIdentity(m_rescue);
    // Refused while the fixture's services hold the folder, even with a correct identity.
    EXPECT_THROW(second.openRescueFolder(m_rescue, accepted), FolderInUse);
    m_files.closeRescueFolder();
    second.openRescueFolder(m_rescue, accepted);
    // Once the second run holds it, the first is refused in turn.
    EXPECT_THROW(m_files.openRescueFolder(m_rescue, accepted), FolderInUse);
}

TEST_F(Rescue, ReplacesAnEarlierCopyOnlyWhenAllowed)
{
    test::makeFolder(m_source);
    test::writeFile(m_source + "A.TXT", "new");
    test::writeFile(m_rescue + "A.TXT", "old");

    // Without overwrite the copy fails with ERROR_ALREADY_EXISTS and the old content stays.
    EXPECT_EQ(failureOf([&] { m_files.copyFile(m_source + "A.TXT", m_rescue, false, nullptr); }),
              ERROR_ALREADY_EXISTS);
    EXPECT_EQ(test::readFile(m_rescue + "A.TXT"), "old");
    m_files.copyFile(m_source + "A.TXT", m_rescue, true, nullptr);
    EXPECT_EQ(test::readFile(m_rescue + "A.TXT"), "new");
    EXPECT_EQ(test::namesIn(m_rescue), std::vector<std::string>{"A.TXT"});
}

TEST_F(Rescue, AFailedCopyLeavesTheEarlierCopyAndNoTemporary)
{
    test::makeFolder(m_source);
    test::makeFolder(m_source + "DIR");
    // The kinds are crossed: in the rescue folder DIR is a file and SUB a folder, in the source
    // DIR is a folder and SUB a file.
    test::writeFile(m_rescue + "DIR", "old");
    test::makeFolder(m_rescue + "SUB");
    test::writeFile(m_source + "SUB", "a file over a folder");

    // A folder cannot be copied as a file, which is ERROR_ACCESS_DENIED, and a missing source
    // gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(failureOf([&] { m_files.copyFile(m_source + "DIR", m_rescue, true, nullptr); }),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(failureOf([&] { m_files.copyFile(m_source + "NONE", m_rescue, true, nullptr); }),
              ERROR_FILE_NOT_FOUND);
    // A file cannot replace a folder. The code is not fixed, but the folder SUB must be left
    // empty.
    EXPECT_NE(failureOf([&] { m_files.copyFile(m_source + "SUB", m_rescue, true, nullptr); }), 0);
    EXPECT_EQ(test::readFile(m_rescue + "DIR"), "old");
    EXPECT_EQ(test::namesIn(m_rescue), (std::vector<std::string>{"DIR", "SUB"}));
    EXPECT_EQ(test::namesIn(m_rescue + "SUB\\"), std::vector<std::string>{});
}

// The temporaries that copies of ended processes left behind are swept from the rescue folder
// itself when it is opened, and from a folder the run mirrors when that folder exists already; a
// folder the run does not mirror keeps them, as it keeps this process's own, look-alike names and
// folders of that name. The rescue folder's rule does not count them.
TEST(RescueSweep, OnlyTheMirroredFoldersLoseTheTemporariesOfEndedProcesses)
{
    // Runs without the fixture, so the rescue folder is opened only after the files are counted.
    SystemDriveSource drives;
    WindowsFileServices files(drives);
    test::ScratchFolder dir;
    const std::string rescue = dir / "RESCUE\\";
    test::makeFolder(rescue);
    test::makeFolder(rescue + "A");
    test::makeFolder(rescue + "A\\B");
    test::makeFolder(rescue + "MINE");
    // No process has an id this high here.
    const std::string dead = temporaryName(2147483640L, 3);
    // A temporary of this process, which must be kept because its copy may still be running.
    const std::string own = temporaryName(static_cast<long>(::GetCurrentProcessId()), 3);
    for (const std::string& path :
         {rescue + dead, rescue + "A\\" + dead, rescue + "A\\B\\" + dead, rescue + "MINE\\" + dead,
          rescue + own, rescue + ".velloran-x-1.tmp", rescue + ".velloran-02147483640-3.tmp",
          rescue + "A\\" + dead + ".keep"})
        test::writeFile(path, "partial");
    // A folder named like a temporary, which the sweep must leave alone.
    test::makeFolder(rescue + temporaryName(2147483640L, 4));
    // Leaves out only files that are temporaries of ended processes. The names with the pid x or
    // with the leading-zero pid 02147483640 do not carry a process id, so they count, and so does
    // this process's own temporary.
    std::vector<std::string> counted = files.filesInFolder(rescue);
    std::sort(counted.begin(), counted.end());
    std::vector<std::string> expected{".velloran-02147483640-3.tmp", ".velloran-x-1.tmp", own};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(counted, expected);

    // Opening the folder sweeps its own top level only; the temporaries in A, A\B and MINE stay.
    files.openRescueFolder(rescue, files.folderIdentity(rescue));
    std::vector<std::string> kept{
        ".velloran-x-1.tmp",          ".velloran-02147483640-3.tmp", own, "A", "MINE",
        temporaryName(2147483640L, 4)};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::namesIn(rescue), kept);
    // The .keep name is not a temporary name and would survive any sweep.
    EXPECT_EQ(test::namesIn(rescue + "A\\"), (std::vector<std::string>{dead, dead + ".keep", "B"}));

    // createFolder of the existing A still fails, yet it sweeps A's top level: dead goes, while
    // dead.keep and B stay.
    EXPECT_EQ(failureOf([&] { files.createFolder(rescue + "A\\"); }), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(test::namesIn(rescue + "A\\"), (std::vector<std::string>{dead + ".keep", "B"}));
    EXPECT_EQ(test::namesIn(rescue + "A\\B\\"), std::vector<std::string>{dead});
    // Subfolders of A and the unmirrored MINE keep their temporaries.
    EXPECT_EQ(test::namesIn(rescue + "MINE\\"), std::vector<std::string>{dead});
}

TEST_F(Rescue, ACopyWrittenPieceByPieceHoldsItsBytesAndZerosElsewhere)
{
    // 3 MiB + 1234 = 3146962 bytes, larger than one copy chunk.
    const std::int64_t size = (3 << 20) + 1234;
    const std::string pattern = test::patternBytes(70000);
    const struct {
        std::int64_t offset;
        std::string bytes;
    } pieces[] = {
        {2048, pattern.substr(0, 2048)},     // out of order
        {0, pattern.substr(5000, 512)},      // the first bytes
        {2 << 20, pattern},                  // past a gap, over a copy chunk's end
        {size - 34, pattern.substr(0, 34)},  // the last partial piece
        {2100, "over"},                      // over earlier bytes
    };
    // Starts as all zeros, and each piece is laid over it in the same order as the writes. So
    // "over" replaces bytes 2100–2103, which lie inside the first piece's range of 2048–4095.
    std::string expected(static_cast<std::size_t>(size), '\0');
    m_files.createFolder(m_rescue + "SUB\\");
    // startCopy takes the destination folder, the name, the final size and whether an existing
    // file may be replaced.
    const std::unique_ptr<CopyWriter> copy =
        m_files.startCopy(m_rescue + "SUB\\", "DATA.BIN", size, false);
    for (const auto& piece : pieces) {
        write(*copy, piece.offset, piece.bytes);
        std::copy(piece.bytes.begin(), piece.bytes.end(), expected.begin() + piece.offset);
    }
    // Until finish, nothing exists under the final name.
    EXPECT_FALSE(test::exists(m_rescue + "SUB\\DATA.BIN"));

    copy->finish();
    EXPECT_EQ(test::namesIn(m_rescue + "SUB\\"), std::vector<std::string>{"DATA.BIN"});
    EXPECT_TRUE(test::readFile(m_rescue + "SUB\\DATA.BIN") == expected);
    EXPECT_EQ(test::attributesOf(m_rescue + "SUB\\DATA.BIN") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// One block written past 4 GiB: the copy has its whole size, that block and zeros around it.
TEST_F(Rescue, ACopyWrittenPieceByPieceMayPass4GiB)
{
    // 5368709243 bytes. Writing a block at 4 GiB + 1000 needs offsets beyond 32 bits.
    const std::int64_t size = 5 * GiB + 123;
    const std::int64_t at = 4 * GiB + 1000;
    const std::string block = test::patternBytes(2048);
    const std::unique_ptr<CopyWriter> copy = m_files.startCopy(m_rescue, "BIG.ISO", size, false);
    // "end" fills the last three bytes, so the file must reach its full size.
    write(*copy, at, block);
    write(*copy, size - 3, "end");
    copy->finish();

    const std::string path = m_rescue + "BIG.ISO";
    EXPECT_EQ(sizeOf(path), size);
    EXPECT_EQ(bytesAt(path, at - 10, 10), std::string(10, '\0'));
    EXPECT_EQ(bytesAt(path, at, 2048), block);
    // The ten bytes around the 4 GiB mark, which were never written, read as zeros.
    EXPECT_EQ(bytesAt(path, 4 * GiB - 5, 10), std::string(10, '\0'));
    // Only 5 bytes remain from size - 5, so the read is short: two zeros, then "end".
    EXPECT_EQ(bytesAt(path, size - 5, 10), std::string(2, '\0') + "end");
}

// However a copy ends unfinished, nothing of it is left and an earlier file of its name stays;
// a finished one takes that name only when allowed.
TEST_F(Rescue, ACopyWrittenPieceByPieceIsCompleteOrAbsent)
{
    // Each case writes "new" into a 3-byte copy named A.TXT and ends it a different way; the
    // earlier "old" must survive every one.
    test::writeFile(m_rescue + "A.TXT", "old");
    const struct {
        const char* name;
        bool overwrite;
        std::function<void(CopyWriter&)> end;
        int code;
    } cases[] = {
        {"destroyed unfinished", true, [](CopyWriter&) {}, 0},
        {"cancelled", true,
         [&](CopyWriter& copy) {
             m_files.cancelCopy();
             write(copy, 0, "x");
         },
         ERROR_CANCELLED},
        {"a write past its end", true, [](CopyWriter& copy) { write(copy, 2, "xy"); },
         ERROR_INVALID_PARAMETER},
        {"the name is taken", false, [](CopyWriter& copy) { copy.finish(); }, ERROR_ALREADY_EXISTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CopyWriter> copy = m_files.startCopy(m_rescue, "A.TXT", 3, c.overwrite);
        write(*copy, 0, "new");
        // Destruction without finish throws nothing. A write after a cancel gives ERROR_CANCELLED,
        // and writing 2 bytes at offset 2 runs past the 3-byte size.
        EXPECT_EQ(failureOf([&] { c.end(*copy); }), c.code);
        if (c.code != 0) {
            // After a failure the writer is done, so finishing it fails too.
            EXPECT_NE(failureOf([&] { copy->finish(); }), 0);  // the copy has ended
        }
        // Destroying the writer is what ends the unfinished copy in the first case.
        copy.reset();
        EXPECT_EQ(test::namesIn(m_rescue), std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(test::readFile(m_rescue + "A.TXT"), "old");
    }
    // The name must be a plain file name: "..", a backslash or a colon are refused with
    // ERROR_BAD_PATHNAME.
    for (const std::string& name : {std::string(".."), std::string("X\\Y"), std::string("A:B")})
        EXPECT_EQ(failureOf([&] { m_files.startCopy(m_rescue, name, 3, true); }),
                  ERROR_BAD_PATHNAME)
            << name;
    // This is the uncreated SOURCE folder, which lies outside the rescue folder and is refused
    // before anything else is checked.
    EXPECT_EQ(failureOf([&] { m_files.startCopy(m_dir / "SOURCE\\", "A.TXT", 3, true); }),
              ERROR_ACCESS_DENIED);

    // An allowed copy now succeeds, so none of the failed cases left anything that blocks the
    // name.
    const std::unique_ptr<CopyWriter> copy = m_files.startCopy(m_rescue, "A.TXT", 3, true);
    write(*copy, 0, "new");
    copy->finish();
    EXPECT_EQ(test::readFile(m_rescue + "A.TXT"), "new");
    EXPECT_EQ(test::namesIn(m_rescue), std::vector<std::string>{"A.TXT"});
}

TEST_F(Rescue, AnEarlierCopyIsUpdatedInPlaceOnlyWhereWritten)
{
    test::makeFolder(m_rescue + "DIR");
    test::makeFolder(m_source);
    std::string content = test::patternBytes(100000);
    test::writeFile(m_rescue + "PART.BIN", content);
    test::writeFile(m_source + "USER.BIN", "user data");
    // Where the hard link can be made, HARD.BIN inside the rescue folder shares its data with
    // USER.BIN outside.
    const bool linked =
        ::CreateHardLinkW((L"\\\\?\\" + toWide(m_rescue + "HARD.BIN")).c_str(),
                          (L"\\\\?\\" + toWide(m_source + "USER.BIN")).c_str(), nullptr);

    // reopenCopy needs the size given to match the file's. Its writes change only what they cover,
    // here bytes 4096–6143 and 99990–99999.
    const std::unique_ptr<CopyWriter> copy = m_files.reopenCopy(m_rescue + "PART.BIN", 100000);
    write(*copy, 4096, std::string(2048, 'r'));
    write(*copy, 99990, std::string(10, 'e'));
    copy->finish();
    content.replace(4096, 2048, std::string(2048, 'r'));
    content.replace(99990, 10, std::string(10, 'e'));
    EXPECT_TRUE(test::readFile(m_rescue + "PART.BIN") == content);

    // 100001 does not match the 100000-byte file, so the file is taken as another one and refused
    // with ERROR_FILE_INVALID.
    const struct {
        std::string path;
        std::int64_t size;
        int code;
    } refused[] = {
        {m_rescue + "PART.BIN", 100001, ERROR_FILE_INVALID},  // not the copy that was made
        {m_rescue + "DIR", 0, ERROR_ACCESS_DENIED},
        {m_rescue + "NONE.BIN", 10, ERROR_FILE_NOT_FOUND},
        {m_source + "USER.BIN", 9, ERROR_ACCESS_DENIED},  // outside the rescue folder
    };
    for (const auto& r : refused)
        EXPECT_EQ(failureOf([&] { m_files.reopenCopy(r.path, r.size); }), r.code) << r.path;
    // A file with more than one link is refused with ERROR_TOO_MANY_LINKS, so writes through it
    // cannot reach the file outside.
    if (linked) {
        EXPECT_EQ(failureOf([&] { m_files.reopenCopy(m_rescue + "HARD.BIN", 9); }),
                  ERROR_TOO_MANY_LINKS);
    }
    EXPECT_EQ(test::readFile(m_source + "USER.BIN"), "user data");
}

// A map whose copy became whole is removed: a regular file of the rescue folder only.
TEST_F(Rescue, RemovingAFileTakesOnlyARegularFileOfTheRescueFolder)
{
    // Two names ending in .MAP: a folder that must be refused and a file that must be removed.
    test::makeFolder(m_rescue + "DIR.MAP");
    test::makeFolder(m_source);
    test::writeFile(m_rescue + "DONE.MAP", "map");
    test::writeFile(m_source + "USER.MAP", "user data");

    m_files.removeFile(m_rescue + "DONE.MAP");
    EXPECT_FALSE(test::exists(m_rescue + "DONE.MAP"));
    // Removing a file that is already gone succeeds without doing anything.
    m_files.removeFile(m_rescue + "DONE.MAP");  // gone already: nothing to do
    EXPECT_EQ(failureOf([&] { m_files.removeFile(m_rescue + "DIR.MAP"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(failureOf([&] { m_files.removeFile(m_source + "USER.MAP"); }),
              ERROR_ACCESS_DENIED);  // outside the rescue folder
    EXPECT_TRUE(test::exists(m_rescue + "DIR.MAP"));
    EXPECT_EQ(test::readFile(m_source + "USER.MAP"), "user data");
}

// A copy completed in place is read back for its checksum: a regular file of the rescue folder
// only, and a cancel stops a long one.
TEST_F(Rescue, ACopyIsDigestedOnlyAsARegularFileOfTheRescueFolder)
{
    // Keeps every byte it is fed so that the test can compare them. onAdd runs after each add and
    // lets a cancel land during digesting.
    struct Collected final : Digest {
        std::string bytes;
        std::function<void()> onAdd;
        void add(const void* data, std::size_t size) override
        {
            bytes.append(static_cast<const char*>(data), size);
            if (onAdd)
                onAdd();
        }
        std::string finish() override { return bytes; }
    };
    test::makeFolder(m_rescue + "DIR");
    test::makeFolder(m_source);
    const std::string big = test::patternBytes(3 << 20);
    test::writeFile(m_rescue + "BIG.BIN", big);
    test::writeFile(m_source + "USER.BIN", "user data");

    Collected whole;
    // Reads the whole 3 MiB file into the digest.
    m_files.digestFile(m_rescue + "BIG.BIN", whole);
    EXPECT_TRUE(whole.bytes == big);
    // Each refused path must fail before feeding the digest any byte.
    const std::pair<std::string, int> refused[] = {
        {m_rescue + "DIR", ERROR_ACCESS_DENIED},
        {m_rescue + "NONE.BIN", ERROR_FILE_NOT_FOUND},
        {m_source + "USER.BIN", ERROR_ACCESS_DENIED},  // outside the rescue folder
    };
    for (const auto& r : refused) {
        Collected none;
        EXPECT_EQ(failureOf([&] { m_files.digestFile(r.first, none); }), r.second) << r.first;
        EXPECT_EQ(none.bytes, "") << r.first;
    }
    Collected cancelled;
    // The first add already cancels, so digestFile must stop partway and fail with
    // ERROR_CANCELLED.
    cancelled.onAdd = [&] { m_files.cancelCopy(); };
    EXPECT_EQ(failureOf([&] { m_files.digestFile(m_rescue + "BIG.BIN", cancelled); }),
              ERROR_CANCELLED);
    // Fewer bytes than the whole file reached the digest.
    EXPECT_LT(cancelled.bytes.size(), big.size());
}

// A cancel reaches every copy in progress, one written piece by piece while other copies came and
// went included, and no copy begun after it.
TEST_F(Rescue, ACancelReachesTheCopiesInProgressOnly)
{
    test::makeFolder(m_source);
    test::writeFile(m_source + "WHOLE.TXT", "whole");
    test::writeFile(m_rescue + "OLD.BIN", "0123456789");
    // One new copy and one reopened copy are left in progress while a third copy comes and goes.
    const std::unique_ptr<CopyWriter> fresh = m_files.startCopy(m_rescue, "NEW.BIN", 4, false);
    const std::unique_ptr<CopyWriter> earlier = m_files.reopenCopy(m_rescue + "OLD.BIN", 10);
    write(*earlier, 0, "AB");
    // This whole copy starts and finishes between the two writers and the cancel, so it is
    // untouched by the cancel.
    m_files.copyFile(m_source + "WHOLE.TXT", m_rescue, false, nullptr);

    // One cancel stops both writers still in progress.
    m_files.cancelCopy();
    EXPECT_EQ(failureOf([&] { write(*fresh, 0, "late"); }), ERROR_CANCELLED);
    EXPECT_EQ(failureOf([&] { write(*earlier, 2, "CD"); }), ERROR_CANCELLED);

    // A copy begun after the cancel is not affected by it.
    const std::unique_ptr<CopyWriter> later = m_files.startCopy(m_rescue, "NEW.BIN", 4, false);
    write(*later, 0, "next");
    later->finish();
    EXPECT_EQ(test::readFile(m_rescue + "NEW.BIN"), "next");
    // The reopened file keeps the "AB" written before the cancel: an in-place update is not rolled
    // back.
    EXPECT_EQ(test::readFile(m_rescue + "OLD.BIN"), "AB23456789");
    EXPECT_EQ(test::namesIn(m_rescue),
              (std::vector<std::string>{"NEW.BIN", "OLD.BIN", "WHOLE.TXT"}));
}

TEST_F(Rescue, ACancelBeforeACopyDoesNotAffectIt)
{
    test::makeFolder(m_source);
    test::writeFile(m_source + "A.TXT", "a");
    // With no copy in progress the cancel reaches nothing, and the copy that follows completes.
    m_files.cancelCopy();
    m_files.copyFile(m_source + "A.TXT", m_rescue, false, nullptr);
    EXPECT_EQ(test::readFile(m_rescue + "A.TXT"), "a");
}

}  // namespace
}  // namespace velloran
