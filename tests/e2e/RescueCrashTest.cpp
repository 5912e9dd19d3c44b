#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Command.h"
#include "support/FatStick.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

constexpr std::uint64_t kBigSize = 24 * 1024 * 1024;

// Bytes the process has written so far, by write() and the like; -1 once it is gone.
long long bytesWritten(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

// A slow disc (faultfs delaying every read) holding one large file, and a child process that
// copies it into a rescue folder the way a run does: the child is killed in the middle of the
// copy, then a second child, the next run, copies it whole.
class RescueCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELLORAN_REQUIRE_FUSE();
        m_source.file("big.bin", kBigSize);
        m_disc = std::make_unique<FaultMount>(m_sourceDir.path(), "delay 20",
                                              FaultMountOptions{{}, {}, m_tmp.path()});
    }

    // Kills a copy into `rescue` once it has written a few blocks; returns the child's pid.
    pid_t killInTheMiddle(const fs::path& rescue)
    {
        ChildProcess child(
            {RESCUE_COPY_CHILD, m_disc->mountPoint().string(), "big.bin", rescue.string()},
            m_tmp / "child.log");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (bytesWritten(child.pid()) < 2 * 1024 * 1024 &&
               std::chrono::steady_clock::now() < deadline && !child.poll())
            std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(child.poll().has_value())
            << "the copy ended before it could be killed: " << readFile(m_tmp / "child.log");
        child.signal(SIGKILL);
        EXPECT_EQ(child.waitFor(10s), 128 + SIGKILL);
        return child.pid();
    }

    // The next run, with the disc fast again: the copy is made whole.
    void copyAgain(const fs::path& rescue)
    {
        m_disc->setPlan("");
        const CommandResult result = runCommand(
            {RESCUE_COPY_CHILD, m_disc->mountPoint().string(), "big.bin", rescue.string()}, 120s);
        EXPECT_TRUE(result.ok()) << result.output;
    }

    TempDir m_tmp{"velloran-e2e"};
    TempDir m_sourceDir{"velloran-source", m_tmp.path()};
    TreeBuilder m_source{m_sourceDir.path()};
    std::unique_ptr<FaultMount> m_disc;
};

// O_TMPFILE: a copy has no name until it is complete, so a kill leaves nothing at all.
TEST_F(RescueCrash, AKilledCopyLeavesNothingWhereFilesCanBeUnnamed)
{
    const fs::path rescue = m_tmp / "save";
    fs::create_directory(rescue);
    writeFile(rescue / "big.bin", "EARLIER");

    killInTheMiddle(rescue);
    EXPECT_EQ(namesIn(rescue), Names{"big.bin"});
    EXPECT_EQ(readFile(rescue / "big.bin"), "EARLIER");

    copyAgain(rescue);
    EXPECT_EQ(namesIn(rescue), Names{"big.bin"});
    EXPECT_TRUE(readFile(rescue / "big.bin") == TreeBuilder::expectedContent("big.bin", kBigSize));
}

// FAT through FUSE has no O_TMPFILE: the copy is written under a named temporary, which a kill
// leaves behind. The next run into that folder, the program itself, still finds it empty, sweeps
// what ended runs left in the folders it mirrors and leaves nothing of its own; a look-alike in a
// folder of the user's, which is not on the disc, stays.
TEST_F(RescueCrash, TheNextRunSweepsATemporaryLeftOnAFileSystemWithoutUnnamedFiles)
{
    VELLORAN_REQUIRE_PROGRAM("fusefat");
    VELLORAN_REQUIRE_PROGRAM("mkfs.vfat");
    m_source.file("deeper/small.txt", 100);
    FatStick stick(m_tmp.path(), m_tmp / "stick", 128 * 1024 * 1024);
    const fs::path rescue = stick.mountPoint() / "save";
    fs::create_directories(rescue / "deeper");  // mirrored by the killed run
    fs::create_directories(rescue / "mine");

    const pid_t killed = killInTheMiddle(rescue);
    const std::string left = ".velloran-" + std::to_string(killed) + "-1.tmp";
    EXPECT_EQ(namesIn(rescue), (Names{left, "deeper", "mine"}));
    writeFile(rescue / "deeper" / left, "partial");
    writeFile(rescue / "mine" / left, "the user's");

    m_disc->setPlan("");
    const CommandResult result =
        runCommand({VELLORAN_PROGRAM, "--check", m_disc->mountPoint().string(), "--rescue",
                    rescue.string(), "--report", (m_tmp / "report.tsv").string()},
                   120s);
    EXPECT_NE(result.exitCode, 2) << result.output;
    EXPECT_EQ(result.output.find("空のフォルダを指定してください"), std::string::npos)
        << result.output;
    EXPECT_EQ(namesIn(rescue),
              (Names{"SHA256SUMS", "big.bin", "deeper", "mine", "velloran-rescue.txt"}));
    EXPECT_EQ(namesIn(rescue / "deeper"), Names{"small.txt"});
    EXPECT_EQ(namesIn(rescue / "mine"), Names{left});
    EXPECT_EQ(readFile(rescue / "mine" / left), "the user's");
    EXPECT_TRUE(readFile(rescue / "big.bin") == TreeBuilder::expectedContent("big.bin", kBigSize));
    stick.unmount();
}

// The program's own rescue, ended at any moment: Ctrl+C, SIGTERM or a kill, during the copies or
// while a read is stuck. Each leaves a folder whose SHA256SUMS passes `sha256sum --check`, and
// that the next run of the disc is let into and completes.
TEST(InterruptedRescue, TheNextRunCompletesTheFolderAndItsListHoldsTrue)
{
    VELLORAN_REQUIRE_FUSE();
    VELLORAN_REQUIRE_PROGRAM("sha256sum");
    struct Case {
        const char* what;
        int signal;
        bool mapMode;
        bool stuck;  // a read of docs/c.bin holds the run when the signal comes
    };
    const Case cases[] = {
        {"Ctrl+C during the copies", SIGINT, false, false},
        {"SIGTERM during map-mode copies", SIGTERM, true, false},
        {"a kill during the copies", SIGKILL, false, false},
        {"a kill during map-mode copies", SIGKILL, true, false},
        {"Ctrl+C while a read is stuck", SIGINT, false, true},
        {"a kill while a map-mode read is stuck", SIGKILL, true, true},
    };
    const Names rootFiles = {"a.bin", "b.bin", "d.bin"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp{"velloran-e2e"};
        TreeBuilder source(tmp / "DISC");
        for (const std::string& name : rootFiles)
            source.file(name, 512 * 1024);
        source.file("docs/c.bin", 512 * 1024);
        FaultMount disc(source.root(), c.stuck ? "slow docs/c.bin 8000\n" : "rate 1000000\n",
                        FaultMountOptions{{}, {}, tmp.path()});
        const fs::path rescue = tmp / "save";
        fs::create_directory(rescue);
        std::vector<std::string> command = {VELLORAN_PROGRAM, "--check", disc.mountPoint().string(),
                                            "--block-size",   "65536",   "--rescue",
                                            rescue.string()};
        if (c.mapMode)
            command.emplace_back("--map");
        const auto sumsHold = [&] {
            if (!fs::exists(rescue / "SHA256SUMS"))
                return;
            const CommandResult check = runCommand(
                {"env", "-C", rescue.string(), "sha256sum", "--check", "--strict", "SHA256SUMS"});
            EXPECT_TRUE(check.ok()) << check.output;
        };

        {
            std::vector<std::string> first = command;
            first.insert(first.end(), {"--report", (tmp / "report.tsv").string()});
            ChildProcess child(first, tmp / "first.log");
            // The first copy placed: the run is in the middle of the others (or held in the
            // read of docs/c.bin, after every file of the root).
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            const auto placed = [&] {
                if (!c.stuck)
                    return fs::exists(rescue / "a.bin") || fs::exists(rescue / "b.bin") ||
                           fs::exists(rescue / "d.bin");
                return std::all_of(rootFiles.begin(), rootFiles.end(),
                                   [&](const std::string& n) { return fs::exists(rescue / n); });
            };
            while (!placed() && std::chrono::steady_clock::now() < deadline && !child.poll())
                std::this_thread::sleep_for(2ms);
            if (c.stuck)
                std::this_thread::sleep_for(300ms);
            ASSERT_FALSE(child.poll().has_value())
                << "the run ended before the signal: " << readFile(tmp / "first.log");
            child.signal(c.signal);
            ASSERT_TRUE(child.waitFor(20s).has_value()) << "the signal did not end the run";
            if (c.stuck && c.signal == SIGINT) {
                EXPECT_NE(readFile(tmp / "report.tsv").find("読み取りが戻らないまま中断しました"),
                          std::string::npos)
                    << readFile(tmp / "report.tsv");
            }
        }
        sumsHold();

        // In map mode: a later pass of the default mode reports each folder the first mirrored.
        disc.setPlan("");
        if (!c.mapMode)
            command.emplace_back("--map");
        const CommandResult next = runCommand(command, 120s);
        EXPECT_EQ(next.exitCode, 0) << next.output;
        for (const char* name : {"a.bin", "b.bin", "d.bin", "docs/c.bin"})
            EXPECT_TRUE(readFile(rescue / name) == readFile(source.root() / name)) << name;
        EXPECT_TRUE(fs::exists(rescue / "SHA256SUMS"));
        sumsHold();
    }
}

}  // namespace
}  // namespace velloran::test
