#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DiscFixture.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// Copies from the disc in D: into a rescue folder reached through C:, open as a run opens it.
class CopyFile : public DiscTest {
protected:
    void SetUp() override { files.openRescueFolder(m_destC, files.folderIdentity(m_destC)); }
    static Names destNamesOf(const fs::path& folder)
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    Names destNames() const { return destNamesOf(m_dest.path()); }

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

    files.copyFile("D:\\data.bin", m_destC, true, nullptr);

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

    EXPECT_EQ(failureCode([&] { files.copyFile("D:\\a.txt", m_destC, false, nullptr); }), EEXIST);
    EXPECT_EQ(readFile(m_dest / "a.txt"), "EARLIER");
    EXPECT_EQ(destNames(), (Names{"a.txt"}));

    files.copyFile("D:\\a.txt", m_destC, true, nullptr);
    EXPECT_EQ(readFile(m_dest / "a.txt"), "new content");
    EXPECT_EQ(destNames(), (Names{"a.txt"}));

    writeFile(onDisc("b.txt"), "fresh");
    files.copyFile("D:\\b.txt", m_destC, false, nullptr);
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
        const int code =
            failureCode([&] { files.copyFile("D:\\big.bin", m_destC, true, nullptr); });
        ::_exit(code > 255 ? 255 : code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);

    EXPECT_EQ(readFile(m_dest / "big.bin"), "EARLIER");
    EXPECT_EQ(destNames(), (Names{"big.bin"}));

    // Without the limit the same copy succeeds.
    files.copyFile("D:\\big.bin", m_destC, true, nullptr);
    EXPECT_EQ(readFile(m_dest / "big.bin"), content);
}

TEST_F(CopyFile, ANameThatIsNotUtf8IsCopiedUnderItsExactBytes)
{
    const std::string name = "\xff\xfe-caf\xe9.bin";
    writeFile(onDisc(name), "raw");
    files.copyFile("D:\\" + name, m_destC, true, nullptr);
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

    fs::create_symlink(elsewhere / "user.txt", m_dest / "user.txt");
    writeFile(elsewhere / "user.txt", "USER");
    const struct {
        std::string source;
        std::string dest;
        int code;
    } cases[] = {
        {"D:\\link", m_destC, ELOOP},
        {"D:\\fifo", m_destC, EINVAL},  // never blocks waiting for a writer
        {"D:\\sub", m_destC, EISDIR},
        {"D:\\missing", m_destC, ENOENT},
        {"D:\\", m_destC, EINVAL},
        {"E:\\a.txt", m_destC, ENOMEDIUM},
        {"D:\\a.txt", linkedDest, ELOOP},
        {"D:\\a.txt", m_destC + "missing\\", ENOENT},
        {"D:\\user.txt", m_destC, ELOOP},  // the copy's own name is a link: not replaced
        {"D:\\a.txt", onDriveC(elsewhere.path()), EXDEV},
    };
    writeFile(onDisc("user.txt"), "from the disc");
    for (const auto& c : cases)
        EXPECT_EQ(failureCode([&] { files.copyFile(c.source, c.dest, true, nullptr); }), c.code)
            << c.source << " -> " << c.dest;
    EXPECT_EQ(destNames(), (Names{"to-elsewhere", "user.txt"}));
    EXPECT_TRUE(fs::is_symlink(m_dest / "user.txt"));
    EXPECT_EQ(destNamesOf(elsewhere.path()), (Names{"user.txt"}));
    EXPECT_EQ(readFile(elsewhere / "user.txt"), "USER");
}

// A name swapped between the look before the open and the open itself: the copy has the disc
// file's own bytes or is refused as what was swapped in; it never holds what a link points at,
// nor an empty copy of a pipe. Only a swap that lands in that moment shows a weakened open, so
// the name is swapped back and forth under a fixed number of copies.
TEST_F(CopyFile, ANameSwappedUnderTheOpenIsNeverFollowedNorTakenForAFile)
{
    // A weakened open lets about one in a thousand of these through here.
    constexpr int kAttempts = 20000;
    TempDir elsewhere;
    writeFile(elsewhere / "secret.txt", "NOT FROM THE DISC");
    writeFile(onDisc("a.txt"), "from the disc");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        int code;
    } cases[] = {
        {"a link to a file elsewhere",
         [&](const fs::path& at) { fs::create_symlink(elsewhere / "secret.txt", at); }, ELOOP},
        {"a pipe", [](const fs::path& at) { makeFifo(at); }, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(onDisc("swap"));
        c.make(onDisc("swap"));
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done.load(std::memory_order_relaxed))
                ::renameat2(AT_FDCWD, onDisc("a.txt").c_str(), AT_FDCWD, onDisc("swap").c_str(),
                            RENAME_EXCHANGE);
        });
        int copied = 0;
        int refused = 0;
        int wrong = 0;
        for (int i = 0; i < kAttempts; ++i) {
            const int code =
                failureCode([&] { files.copyFile("D:\\a.txt", m_destC, true, nullptr); });
            if (code == 0 && readFile(m_dest / "a.txt") == "from the disc")
                ++copied;
            else if (code == c.code)
                ++refused;
            else if (++wrong <= 3)
                ADD_FAILURE() << "code " << code << ", copy \"" << readFile(m_dest / "a.txt")
                              << "\"";
        }
        done = true;
        swapper.join();
        if (!fs::is_regular_file(fs::symlink_status(onDisc("a.txt"))))
            fs::rename(onDisc("swap"), onDisc("a.txt"));
        EXPECT_EQ(wrong, 0) << copied << " copied, " << refused << " refused";
        EXPECT_EQ(readFile(elsewhere / "secret.txt"), "NOT FROM THE DISC");
    }
}

}  // namespace
}  // namespace velloran::test
