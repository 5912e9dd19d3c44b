/*
 * Checks the reading side of FileServices. Exactly one file is open at a time, opened by its drive
 * path. read() fills exactly the bytes asked for or throws ENODATA, and without a buffer it does
 * the same work and drops the bytes. fileSize and modifiedTime use 64-bit sizes and whole seconds.
 * Only regular files can be opened, and a failed open still closes the file that was open before
 * it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

using Read = DiscTest;

// The buffer is exactly count bytes long; read() throws rather than returning fewer.
std::string readAt(FileServices& files, std::int64_t offset, std::int32_t count)
{
    std::string buffer(static_cast<std::size_t>(count), '\0');
    files.read(offset, buffer.data(), count);
    return buffer;
}

TEST_F(Read, ReadsExactlyTheAskedBytesOrFails)
{
    writeFile(onDisc("digits.txt"), "0123456789");
    files.open("D:\\digits.txt");
    struct Case {
        std::int64_t offset;
        std::int32_t count;
        const char* expected;  // nullptr: the read fails
    };
    // The file is 10 bytes long. {5, 6} would end at 11 and {10, 1} starts at the end, so both
    // fail, while {0, 0} succeeds with nothing.
    const Case cases[] = {
        {0, 10, "0123456789"}, {3, 4, "3456"},   {9, 1, "9"},          {0, 0, ""},
        {5, 6, nullptr},       {10, 1, nullptr}, {1000, 512, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(readAt(files, c.offset, c.count), c.expected) << c.offset << "+" << c.count;
        } else {
            EXPECT_EQ(failureCode([&] { readAt(files, c.offset, c.count); }), ENODATA)
                << c.offset << "+" << c.count;
        }
        // Without a buffer the read goes just as far and drops the bytes.
        EXPECT_EQ(failureCode([&] { files.read(c.offset, nullptr, c.count); }),
                  c.expected ? 0 : ENODATA)
            << "no buffer, " << c.offset << "+" << c.count;
    }
}

TEST_F(Read, AFileCutShortAfterItsSizeWasTakenFailsToRead)
{
    // The size is taken while the file is 4096 bytes; it is then cut to 1000.
    writeFile(onDisc("cut.bin"), std::string(4096, 'x'));
    EXPECT_EQ(files.fileSize("D:\\cut.bin"), 4096);
    files.open("D:\\cut.bin");
    fs::resize_file(onDisc("cut.bin"), 1000);
    EXPECT_EQ(readAt(files, 0, 512), std::string(512, 'x'));
    // The range 512 to 1024 runs past the new end at 1000; the read at 1024 starts beyond it.
    EXPECT_EQ(failureCode([&] { readAt(files, 512, 512); }), ENODATA);
    EXPECT_EQ(failureCode([&] { readAt(files, 1024, 512); }), ENODATA);
}

TEST_F(Read, SizesAndOffsetsBeyondFourGigabytes)
{
    // 5 << 30 = 5368709120, above 2^32 = 4294967296, so any 32-bit size or offset would wrap.
    const std::int64_t size = 5LL << 30;
    {
        const int fd = ::open(onDisc("big.iso").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Writing 4 bytes at size - 4 makes the file exactly size bytes long without writing the 5
        // GiB before them.
        ASSERT_EQ(::pwrite(fd, "TAIL", 4, size - 4), 4);
        ::close(fd);
    }
    EXPECT_EQ(files.fileSize("D:\\big.iso"), size);
    files.open("D:\\big.iso");
    EXPECT_EQ(readAt(files, size - 4, 4), "TAIL");
    // This read starts 2 bytes before the end and asks for 4, so it runs 2 bytes past it.
    EXPECT_EQ(failureCode([&] { readAt(files, size - 2, 4); }), ENODATA);
}

TEST_F(Read, OpenCloseAndTheOneOpenFile)
{
    writeFile(onDisc("a.txt"), "AAAA");
    writeFile(onDisc("b.txt"), "BBBB");
    // Before any open, a read fails with EBADF.
    EXPECT_EQ(failureCode([&] { readAt(files, 0, 1); }), EBADF);
    files.close();  // nothing open: nothing happens

    files.open("D:\\a.txt");
    // Opening b.txt replaces a.txt as the one open file.
    files.open("D:\\b.txt");
    EXPECT_EQ(readAt(files, 0, 4), "BBBB");
    files.close();
    // A second close is harmless, like the close with nothing open above.
    files.close();
    EXPECT_EQ(failureCode([&] { readAt(files, 0, 1); }), EBADF);
}

// What tells a later rescue pass that the file is the one its partial copy was made of.
TEST_F(Read, TheOpenFileTellsWhenItWasModified)
{
    writeFile(onDisc("old.txt"), "old");
    // UTIME_OMIT leaves the access time alone; the modification time gets nearly a whole extra
    // second in nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {1247566923, 999999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, onDisc("old.txt").c_str(), times, 0), 0);
    EXPECT_EQ(failureCode([&] { files.modifiedTime(); }), EBADF);
    files.open("D:\\old.txt");
    // Only whole seconds are reported: the 999999999 nanoseconds are dropped, not rounded up.
    EXPECT_EQ(files.modifiedTime(), 1247566923);
    files.close();
    EXPECT_EQ(failureCode([&] { files.modifiedTime(); }), EBADF);
}

TEST_F(Read, ANameThatIsNotUtf8IsReadUnderItsExactBytes)
{
    // The name's bytes are not valid UTF-8 and must reach listing, fileSize and open unchanged.
    const std::string name = "\xff\xfe-caf\xe9.bin";
    writeFile(onDisc(name), "raw name");
    EXPECT_EQ(sorted(files.listFolder("D:\\")), (Entries{{name, EntryKind::File}}));
    EXPECT_EQ(files.fileSize("D:\\" + name), 8);
    files.open("D:\\" + name);
    EXPECT_EQ(readAt(files, 0, 8), "raw name");
}

TEST_F(Read, OnlyRegularFilesAreEverOpened)
{
    TempDir outside;
    writeFile(outside / "secret.txt", "outside");
    writeFile(onDisc("a.txt"), "a");
    fs::create_directory(onDisc("sub"));
    fs::create_symlink("a.txt", onDisc("link-in"));
    fs::create_symlink(outside / "secret.txt", onDisc("link-out"));
    fs::create_symlink("sub", onDisc("link-dir"));
    makeFifo(onDisc("fifo"));  // opening it for reading would wait for a writer
    makeSocket(onDisc("sock"));

    for (const char* name : {"link-in", "link-out", "link-dir", "fifo", "sock", "sub", "missing"}) {
        // A.txt is opened again in each round, so the EBADF below shows that the failed open
        // closed it.
        files.open("D:\\a.txt");
        // Only failure is required here; the errno differs from kind to kind.
        EXPECT_NE(failureCode([&] { files.open(std::string("D:\\") + name); }), 0) << name;
        // The file open before is closed all the same.
        EXPECT_EQ(failureCode([&] { readAt(files, 0, 1); }), EBADF) << name;
        EXPECT_NE(failureCode([&] { files.fileSize(std::string("D:\\") + name); }), 0) << name;
    }
    // A trailing backslash after a file name is ENOTDIR, and a drive with no disc is ENOMEDIUM,
    // matching the listing errors.
    EXPECT_EQ(failureCode([&] { files.open("D:\\a.txt\\"); }), ENOTDIR);
    EXPECT_EQ(failureCode([&] { files.open("E:\\a.txt"); }), ENOMEDIUM);
}

}  // namespace
}  // namespace velloran::test
