/*
 * Tests faultfs, a FUSE file system that FaultMount mounts over a source tree or a disc image, and
 * whose text plan injects read, open and listing errors, delays, pacing, read logging and cache
 * modes. Each test builds a tree with TreeBuilder, mounts it, often changes the plan with
 * setPlan() while files stay open, and checks the results through plain POSIX calls. readBlock()
 * compares every 512-byte block with TreeBuilder's expected bytes, so a wrong byte fails as
 * EBADMSG instead of passing unnoticed. The fixture skips without FUSE and fails any test that
 * leaves a mount below its temporary directory.
 */
#include "support/DiscImage.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/MountTable.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <thread>

namespace velloran::test {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

constexpr std::uint64_t kBlock = 512;

// Owns one descriptor and closes it on destruction; a negative value (a failed open) is never
// closed. Copying is deleted so the descriptor cannot be closed twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens as the read check does, so tests see what it will see.
int openForCheck(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// 0 when the whole block was read and holds the file's expected bytes, else the errno
// (EBADMSG for wrong bytes, ENODATA for a short read).
int readBlock(int fd, std::string_view relativePath, std::uint64_t index)
{
    std::string got(kBlock, '\0');
    // The offset is index * kBlock, e.g. block 8 starts at byte 4096.
    ssize_t n = ::pread(fd, got.data(), kBlock, static_cast<off_t>(index * kBlock));
    if (n < 0)
        return errno;
    if (static_cast<std::uint64_t>(n) != kBlock)
        return ENODATA;
    std::string want(kBlock, '\0');
    TreeBuilder::fillContent(relativePath, index * kBlock, want);
    return got == want ? 0 : EBADMSG;
}

const MountEntry* findMount(const std::vector<MountEntry>& table,
                            const std::filesystem::path& mountPoint)
{
    // The search runs from the end so that when a mount point appears more than once, the latest
    // entry wins.
    auto it = std::find_if(table.rbegin(), table.rend(), [&](const MountEntry& e) {
        return e.mountPoint == mountPoint.string();
    });
    return it == table.rend() ? nullptr : &*it;
}

// Every mount a test makes lives below m_tmp, so what is left there afterwards is a leak
// (other test processes may be mounting elsewhere at the same time).
class FaultFsTest : public ::testing::Test {
protected:
    void SetUp() override { VELLORAN_REQUIRE_FUSE(); }

    // This runs after the test body's locals are destroyed, so every FaultMount and DiscImage
    // destructor has already had its chance to unmount.
    void TearDown() override
    {
        for (const MountEntry& e : mountsUnder(m_tmp.path()))
            ADD_FAILURE() << "left mounted: " << e.mountPoint << " (" << e.fsType << ")";
    }

    // Points each mount's workParent at this test's temporary directory, the tree that TearDown
    // scans.
    FaultMountOptions here() const
    {
        FaultMountOptions options;
        options.workParent = m_tmp.path();
        return options;
    }

    TempDir m_tmp;
};

TEST_F(FaultFsTest, ServesADiscImageByteForByteAndRefusesWrites)
{
    TreeBuilder tree(m_tmp / "source");
    tree.addVariety();
    tree.file("大きい ファイル/several MiB.bin", 5 * 1024 * 1024 + 123);
    tree.symlink("link to readme", "readme.txt");
    DiscImage disc(tree.root(), "VELLORAN_TEST", m_tmp.path());
    // The empty plan injects nothing, so faultfs must pass the disc image through unchanged.
    FaultMount fault(disc.mountPoint(), "", here());

    EXPECT_THAT(treeDifferences(tree.root(), disc.mountPoint()), IsEmpty());
    EXPECT_THAT(treeDifferences(tree.root(), fault.mountPoint()), IsEmpty());
    EXPECT_EQ(readFile(fault.mountPoint() / "日本語フォルダ/資料 ファイル.txt"),
              TreeBuilder::expectedContent("日本語フォルダ/資料 ファイル.txt", 4096));

    // What a drive map sees: type and source from mountinfo, the label as the last name.
    const auto table = readMountTable();
    const MountEntry* discEntry = findMount(table, disc.mountPoint());
    const MountEntry* faultEntry = findMount(table, fault.mountPoint());
    ASSERT_NE(discEntry, nullptr);
    ASSERT_NE(faultEntry, nullptr);
    EXPECT_EQ(discEntry->fsType, "fuse.fuseiso");
    EXPECT_EQ(discEntry->source, "fuseiso");
    EXPECT_EQ(faultEntry->fsType, "fuse.faultfs");
    EXPECT_EQ(faultEntry->source, "faultfs");
    EXPECT_EQ(disc.mountPoint().filename(), "VELLORAN_TEST");
    EXPECT_EQ(fault.mountPoint().filename(), "VELLORAN_TEST");

    const auto readme = fault.mountPoint() / "readme.txt";
    // Write opens, mkdir and unlink must all fail with EROFS, so the mount refuses every kind of
    // change.
    EXPECT_EQ(::open(readme.c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir((fault.mountPoint() / "new").c_str(), 0755), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::unlink(readme.c_str()), -1);
    EXPECT_EQ(errno, EROFS);
}

TEST_F(FaultFsTest, EioFailsExactlyTheBlocksOverlappingItsRanges)
{
    const std::string name = "dir with space/data 2024.bin";
    TreeBuilder tree(m_tmp / "source");
    tree.file(name, 16 * kBlock);
    FaultMount fault(tree.root(), "", here());

    struct Case {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        std::set<std::uint64_t> failing;
    };
    // Rows of equal plan length follow each other on purpose: reloading must not depend on size.
    const Case cases[] = {
        {{}, {}},
        {{{0, 0}}, {0}},
        {{{511, 512}}, {0, 1}},
        {{{1024, 1535}}, {2}},
        {{{2048, 2559}}, {4}},
        {{{1500, 2600}}, {2, 3, 4, 5}},
        {{{8191, 8191}}, {15}},
        {{{9000, 10000}}, {}},
        {{{0, 0}, {4096, 4096}}, {0, 8}},
    };
    for (const Case& c : cases) {
        std::string plan;
        for (const auto& [first, last] : c.ranges)
            plan += "eio " + name + " " + std::to_string(first) + " " + std::to_string(last) + "\n";
        SCOPED_TRACE(plan);
        fault.setPlan(plan);

        Fd fd(openForCheck(fault.mountPoint() / name));
        ASSERT_GE(fd.get(), 0) << std::strerror(errno);
        // The previous case's reads may still sit in the page cache. Dropping them makes every
        // read reach faultfs under the new plan.
        ASSERT_EQ(::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
        std::set<std::uint64_t> failing;
        for (std::uint64_t block = 0; block < 16; ++block) {
            int error = readBlock(fd.get(), name, block);
            if (error == EIO)
                failing.insert(block);
            else
                EXPECT_EQ(error, 0) << "block " << block << ": " << std::strerror(error);
        }
        EXPECT_EQ(failing, c.failing);
    }
}

TEST_F(FaultFsTest, LogRecordsEachReadWithItsOutcomeOnlyWhileInThePlan)
{
    const std::string name = "dir with space/日本語 data.bin";
    TreeBuilder tree(m_tmp / "source");
    tree.file(name, 16 * kBlock);
    const std::filesystem::path log = m_tmp / "reads.log";
    const std::string eio = "eio " + name + " 4096 4096\n";
    // The log entry in the plan names the file that records reads. The eio entry fails block 8,
    // which starts at byte 4096.
    FaultMount fault(tree.root(), "log " + log.string() + "\n" + eio, here());

    Fd fd(openForCheck(fault.mountPoint() / name));
    ASSERT_GE(fd.get(), 0) << std::strerror(errno);
    EXPECT_EQ(readBlock(fd.get(), name, 2), 0);
    EXPECT_EQ(readBlock(fd.get(), name, 8), EIO);
    // Each line gives path, offset, length and outcome: block 2 is offset 1024, block 8 is offset
    // 4096.
    const std::string logged = name + " 1024 512 ok\n" + name + " 4096 512 eio\n";
    EXPECT_EQ(readFile(log), logged);

    // Without the directive reads are served as before and nothing more is logged.
    fault.setPlan(eio);
    EXPECT_EQ(readBlock(fd.get(), name, 3), 0);
    EXPECT_EQ(readBlock(fd.get(), name, 8), EIO);
    EXPECT_EQ(readFile(log), logged);
}

TEST_F(FaultFsTest, OpenAndListErrorsGiveTheirErrno)
{
    TreeBuilder tree(m_tmp / "source");
    tree.file("docs/a.txt", 10);
    tree.file("docs/b.txt", 10);
    tree.file("日本語/名前 あり.txt", 10);
    FaultMount fault(tree.root(), "", here());

    enum class Op { Open, Opendir, ReaddirAfterPlan };
    struct Case {
        const char* plan;
        Op op;
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"openerr docs/a.txt 13", Op::Open, "docs/a.txt", EACCES},
        {"openerr 日本語/名前 あり.txt 5", Op::Open, "日本語/名前 あり.txt", EIO},
        {"openerr docs/a.txt 13", Op::Open, "docs/b.txt", 0},
        {"listerr docs 5", Op::Opendir, "docs", EIO},
        {"listerr docs 5", Op::Opendir, "日本語", 0},
        {"listerr . 13", Op::Opendir, "", EACCES},
        {"listerr 61", Op::Opendir, "", ENODATA},
        {"listerr 日本語 116", Op::ReaddirAfterPlan, "日本語", ESTALE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        // Clearing the plan first lets the path be reached even when the previous case made it
        // fail.
        fault.setPlan("");
        const auto path = fault.mountPoint() / c.path;
        int error = 0;
        if (c.op == Op::Open) {
            fault.setPlan(c.plan);
            int fd = openForCheck(path);
            error = fd < 0 ? errno : 0;
            if (fd >= 0)
                ::close(fd);
        } else {
            // Opened before the plan changes, so only the listing itself can fail.
            if (c.op == Op::Opendir)
                fault.setPlan(c.plan);
            DIR* dir = ::opendir(path.c_str());
            if (!dir) {
                error = errno;
            } else {
                if (c.op == Op::ReaddirAfterPlan)
                    fault.setPlan(c.plan);
                // readdir returns null both at the end and on error, so errno is zeroed first;
                // only an error leaves it set.
                errno = 0;
                while (::readdir(dir)) {
                }
                error = errno;
                ::closedir(dir);
            }
        }
        EXPECT_EQ(error, c.expected) << std::strerror(error);
    }
}

TEST_F(FaultFsTest, DelayMakesEveryReadTakeAtLeastTheDelay)
{
    TreeBuilder tree(m_tmp / "source");
    tree.file("slow.bin", 8 * kBlock);
    FaultMount fault(tree.root(), "delay 120", here());

    Fd fd(openForCheck(fault.mountPoint() / "slow.bin"));
    ASSERT_GE(fd.get(), 0);
    // Blocks at the start, middle and end each have to wait out the delay, so no part of the file
    // escapes it.
    for (std::uint64_t block : {0, 5, 7}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readBlock(fd.get(), "slow.bin", block), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms) << "block " << block;
    }
}

// Pacing must not cost bytes: two files read at once share the rate, each ends in a short read.
TEST_F(FaultFsTest, RateLimitedReadsStillServeEveryByte)
{
    const std::uint64_t size = 1024 * 1024 + 123;
    const std::string names[] = {"paced/first.bin", "paced/日本語 second.bin"};
    TreeBuilder tree(m_tmp / "source");
    for (const std::string& name : names)
        tree.file(name, size);
    FaultMount fault(tree.root(), "rate 22000000", here());

    std::vector<std::future<std::string>> reads;
    // std::launch::async starts both reads at once so they compete for the rate. The lambda copies
    // the name, and the mount outlives both futures because each is waited on below.
    for (const std::string& name : names)
        reads.push_back(std::async(std::launch::async,
                                   [&, name] { return readFile(fault.mountPoint() / name); }));
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string got = reads[i].get();
        EXPECT_EQ(got.size(), size);
        // Not EXPECT_EQ: a mismatch would print a megabyte twice.
        EXPECT_TRUE(got == TreeBuilder::expectedContent(names[i], size)) << "bytes differ";
    }
}

// Proves a check must drop cached pages: under "cache keep" the kernel answers from its
// cache without asking faultfs, and POSIX_FADV_DONTNEED does drop a FUSE file's pages.
TEST_F(FaultFsTest, CachedPagesHideFaultsUntilDroppedUnlessIoIsDirect)
{
    const std::string name = "cached.bin";
    TreeBuilder tree(m_tmp / "source");
    tree.file(name, 64 * kBlock);
    FaultMount fault(tree.root(), "", here());

    struct Case {
        const char* cache;
        bool dropPages;
        int expected;
    };
    const Case cases[] = {
        {"keep", false, 0},
        {"keep", true, EIO},
        {"direct", false, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cache) + (c.dropPages ? " after DONTNEED" : ""));
        // Reading the whole file under "cache keep" with no faults fills the page cache before the
        // faulty plan is loaded.
        fault.setPlan("cache keep");
        EXPECT_EQ(readFile(fault.mountPoint() / name),
                  TreeBuilder::expectedContent(name, 64 * kBlock));

        fault.setPlan(std::string("cache ") + c.cache + "\neio " + name + " 4096 4096");
        Fd fd(openForCheck(fault.mountPoint() / name));
        ASSERT_GE(fd.get(), 0);
        if (c.dropPages) {
            ASSERT_EQ(::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED), 0);
        }
        EXPECT_EQ(readBlock(fd.get(), name, 8), c.expected);
        // Block 0 is outside the fault and must read correctly in every case.
        EXPECT_EQ(readBlock(fd.get(), name, 0), 0);
    }
}

TEST_F(FaultFsTest, BusyMountsAreStillDetached)
{
    TreeBuilder tree(m_tmp / "source");
    tree.addVariety();
    // A file left open on faultfs, and the disc unmounted while faultfs still sits on it.
    DiscImage disc(tree.root(), "BUSY", m_tmp.path());
    FaultMount fault(disc.mountPoint(), "", here());
    // A file held open here keeps the fault mount busy while it is detached.
    Fd open(openForCheck(fault.mountPoint() / "readme.txt"));
    ASSERT_GE(open.get(), 0);
    // The disc is detached while faultfs still sits on top of it.
    disc.unmount();
    EXPECT_FALSE(findMount(readMountTable(), disc.mountPoint()));
    fault.unmount();
    EXPECT_FALSE(findMount(readMountTable(), fault.mountPoint()));
}

TEST_F(FaultFsTest, ATestProcessThatDiesLeavesNoMount)
{
    TreeBuilder tree(m_tmp / "source");
    tree.file("a.bin", 10);
    int pipeFds[2];
    // Close-on-exec, so faultfs does not hold the write end and the read below ends.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // The child mounts and dies. The parent receives the mount point through the pipe and then
    // expects the mount to vanish on its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies without destructors, as a crashed test would.
        ::close(pipeFds[0]);
        try {
            // Allocated with new and never deleted, so no destructor unmounts it before _exit.
            auto* mount = new FaultMount(tree.root(), "", here());
            std::string where = mount->mountPoint().string();
            ssize_t ignored = ::write(pipeFds[1], where.data(), where.size());
            (void)ignored;
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string mountPoint;
    char buffer[4096];
    ssize_t n;
    // The read reaches end of file only once every write end is closed: the parent's just above,
    // and the child's when it exits.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        mountPoint.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(mountPoint.empty()) << "the child could not mount";

    // Cleanup after the process dies need not be instant. The table is polled every 10 ms for up
    // to 10 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (findMount(readMountTable(), mountPoint) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(findMount(readMountTable(), mountPoint));
}

}  // namespace
}  // namespace velloran::test
