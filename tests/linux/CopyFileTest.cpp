#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// Copies from the disc in D: into a rescue folder reached through C:.
class CopyFile : public DiscTest {
protected:
    Names destNames() const
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(m_dest.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dest;
    const std::string m_destC = onDriveC(m_dest.path());
};

TEST_F(CopyFile, CopiesBytesPermissionsAndModificationTime)
{
    // More than one buffer.
    const std::string content = TreeBuilder::expectedContent("data.bin", 3 * 1024 * 1024 + 17);
    writeFile(onDisc("data.bin"), content);
    ::chmod(onDisc("data.bin").c_str(), 0444);
    const timespec past[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, onDisc("data.bin").c_str(), past, 0), 0);

    files.copyFile("D:\\data.bin", m_destC, true);

    EXPECT_EQ(destNames(), (Names{"data.bin"}));
    EXPECT_EQ(readFile(m_dest / "data.bin"), content);
    struct stat st {};
    ASSERT_EQ(::lstat((m_dest / "data.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // the source's bits, writable by the owner
    EXPECT_EQ(st.st_mtim.tv_sec, past[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, past[1].tv_nsec);
}

TEST_F(CopyFile, ReplacesAnEarlierCopyOnlyWhenAllowed)
{
    writeFile(onDisc("a.txt"), "new content");
    writeFile(m_dest / "a.txt", "EARLIER");

    EXPECT_EQ(failureCode([&] { files.copyFile("D:\\a.txt", m_destC, false); }), EEXIST);
    EXPECT_EQ(readFile(m_dest / "a.txt"), "EARLIER");
    EXPECT_EQ(destNames(), (Names{"a.txt"}));

    files.copyFile("D:\\a.txt", m_destC, true);
    EXPECT_EQ(readFile(m_dest / "a.txt"), "new content");
    EXPECT_EQ(destNames(), (Names{"a.txt"}));

    writeFile(onDisc("b.txt"), "fresh");
    files.copyFile("D:\\b.txt", m_destC, false);
    EXPECT_EQ(readFile(m_dest / "b.txt"), "fresh");
}

TEST_F(CopyFile, AnInterruptedCopyLeavesTheEarlierCopyAndNoTemporaryFile)
{
    const std::string content = TreeBuilder::expectedContent("big.bin", 256 * 1024);
    writeFile(onDisc("big.bin"), content);
    writeFile(m_dest / "big.bin", "EARLIER");

    // In a child, a file size limit makes the copy's writes fail with EFBIG halfway.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int code = failureCode([&] { files.copyFile("D:\\big.bin", m_destC, true); });
        ::_exit(code > 255 ? 255 : code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);

    EXPECT_EQ(readFile(m_dest / "big.bin"), "EARLIER");
    EXPECT_EQ(destNames(), (Names{"big.bin"}));

    // Without the limit the same copy succeeds.
    files.copyFile("D:\\big.bin", m_destC, true);
    EXPECT_EQ(readFile(m_dest / "big.bin"), content);
}

TEST_F(CopyFile, ANameThatIsNotUtf8IsCopiedUnderItsExactBytes)
{
    const std::string name = "\xff\xfe-caf\xe9.bin";
    writeFile(onDisc(name), "raw");
    files.copyFile("D:\\" + name, m_destC, true);
    EXPECT_EQ(destNames(), (Names{name}));
    EXPECT_EQ(readFile(m_dest / name), "raw");
}

TEST_F(CopyFile, RefusesLinksAndAnythingButARegularFile)
{
    TempDir elsewhere;
    writeFile(onDisc("a.txt"), "a");
    fs::create_symlink("a.txt", onDisc("link"));
    makeFifo(onDisc("fifo"));
    fs::create_directory(onDisc("sub"));
    fs::create_symlink(elsewhere.path(), m_dest / "to-elsewhere");
    std::string linkedDest = m_destC + "to-elsewhere\\";

    const struct {
        std::string source;
        std::string dest;
    } cases[] = {
        {"D:\\link", m_destC},  {"D:\\fifo", m_destC},  // never blocks waiting for a writer
        {"D:\\sub", m_destC},   {"D:\\missing", m_destC},  {"D:\\", m_destC},
        {"E:\\a.txt", m_destC}, {"D:\\a.txt", linkedDest}, {"D:\\a.txt", m_destC + "missing\\"},
    };
    for (const auto& c : cases)
        EXPECT_NE(failureCode([&] { files.copyFile(c.source, c.dest, true); }), 0)
            << c.source << " -> " << c.dest;
    EXPECT_EQ(destNames(), (Names{"to-elsewhere"}));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace velloran::test
