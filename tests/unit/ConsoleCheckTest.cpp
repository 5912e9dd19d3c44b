#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/CommandLine.h"
#include "app/CommandLineNames.h"
#include "app/ConsoleCheck.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDigests.h"
#include "fakes/FakeDriveSpeed.h"
#include "fakes/FakeFileServices.h"
#include "platform/PlatformError.h"

using namespace velloran;
using namespace velloran::fakes;
using namespace std::chrono_literals;

namespace {

// Every drive argument names D:.
struct DriveD : CommandLineNames {
    std::string rootFor(const std::string&) override { return "D:\\"; }
    ReportHeader headerFor(const std::string&) override { return {}; }
    std::string drivePathOf(const std::string&, bool) override { throw PlatformError(2); }
};

// A pipe, its ends as file descriptors, on either system.
#ifdef _WIN32
constexpr const char* NullDevice = "NUL";
bool openPipe(int (&ends)[2]) { return ::_pipe(ends, 1 << 16, _O_BINARY) == 0; }
std::FILE* writeEnd(int fd) { return ::_fdopen(fd, "w"); }
int readEnd(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }
void closeEnd(int fd) { ::_close(fd); }
#else
constexpr const char* NullDevice = "/dev/null";
bool openPipe(int (&ends)[2]) { return ::pipe(ends) == 0; }
std::FILE* writeEnd(int fd) { return ::fdopen(fd, "w"); }
int readEnd(int fd, char* buffer, unsigned size)
{
    return static_cast<int>(::read(fd, buffer, size));
}
void closeEnd(int fd) { ::close(fd); }
#endif

// The progress on standard error of a check of D:, whose second read the drive holds 3 s: the
// lines written until then are read while it waits, so that a look at the run's speed is sure
// to have been taken.
std::string progressOfACheck(FakeDriveSpeed& speed)
{
    FakeFileServices files;
    files.addDrive('D', DriveType::Optical, true, "DISC");
    files.addFile("D:\\a.bin", 2'000'000);
    FakeClock clock;
    int pipeEnds[2];
    EXPECT_TRUE(openPipe(pipeEnds));
    std::FILE* progress = writeEnd(pipeEnds[1]);
    std::FILE* report = std::fopen(NullDevice, "w");
    std::string seen;
    const auto readSome = [&] {
        char buffer[4096];
        const int got = readEnd(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            seen.append(buffer, static_cast<std::size_t>(got));
        return got > 0;
    };
    files.beforeOp = [&](const std::string& op) {
        if (op == "read D:\\a.bin 0 1000000")
            clock.advance(1s);
        if (op == "read D:\\a.bin 1000000 1000000") {
            clock.advance(3s);
            while (seen.find("waiting") == std::string::npos && readSome()) {
            }
        }
    };
    {
        DriveD drives;
        ConsoleCheck check(files, drives, progress, report, &clock);
        check.setDriveSpeed(&speed);
        EXPECT_EQ(check.check(parseCommandLine({"--check", "D:", "--block-size", "1000000"})), 0);
    }
    std::fclose(progress);
    while (readSome()) {
    }
    closeEnd(pipeEnds[0]);
    std::fclose(report);
    return seen;
}

}  // namespace

// The progress line tells the speed in the multiples of the disc's kind, asked of its drive;
// an unknown kind leaves MB/s alone.
TEST(ConsoleCheckSpeed, TheProgressLineTellsTheMultiplesOfTheDiscsKind)
{
    const struct {
        const char* what;
        std::map<char, DiscKind> kinds;
        const char* speed;  // the end of a line with the run's speed
    } cases[] = {
        {"unknown", {}, R"(overall \d+\.\d\d MB/s$)"},
        {"CD", {{'D', DiscKind::Cd}}, R"(overall \d+\.\d\d MB/s \(\d+\.\dx CD\)$)"},
        {"DVD", {{'D', DiscKind::Dvd}}, R"(overall \d+\.\d\d MB/s \(\d+\.\dx DVD\)$)"},
    };
    for (const auto& c : cases) {
        FakeDriveSpeed speed;
        speed.kinds = c.kinds;
        const std::string progress = progressOfACheck(speed);
        EXPECT_EQ(speed.kindsAsked(), std::vector<char>{'D'}) << c.what;
        std::istringstream lines(progress);
        int speedLines = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("overall ") == std::string::npos)
                continue;
            ++speedLines;
            EXPECT_TRUE(std::regex_search(line, std::regex(c.speed))) << c.what << ": " << line;
        }
        EXPECT_GE(speedLines, 1) << c.what << ":\n" << progress;
    }
}

namespace {

// Every drive argument names D:, and every file the user names is C:\list.
struct DriveDAndAList : DriveD {
    std::string drivePathOf(const std::string&, bool) override { return "C:\\list"; }
};

}  // namespace

// --checksums reads the list the user named before any disc, as it stands: through a link, or
// from a pipe (/dev/stdin, <(...)); one that cannot be read is bad usage, and no disc is read.
TEST(ConsoleCheckChecksums, TheNamedListIsReadFirstThroughALinkOrAPipe)
{
    const std::string content = "the disc's bytes";
    // The list gives other bytes: exit status 1 says that it was used.
    const std::string list = FakeDigests::of(DigestKind::Md5, "other") + "  a.bin\n";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("velloran-list-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "list.md5", std::ios::binary) << list;
    const struct {
        const char* what;
        std::filesystem::path path;
        int status;
        bool pipe = false;
    } cases[] = {
        {"a file", folder / "list.md5", 1},
        {"no such file", folder / "none.md5", 2},
        {"a folder", folder, 2},
#ifndef _WIN32
        {"a link", folder / "link.md5", 1},
        {"a pipe", folder / "fifo", 1, true},
#endif
    };
#ifndef _WIN32
    std::filesystem::create_symlink(folder / "list.md5", folder / "link.md5");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileServices files;
        FakeDigests digests;
        files.digestMaker = &digests;
        files.addDrive('D', DriveType::Optical, true, "DISC");
        files.addFile("D:\\a.bin", content);
        std::thread writer;
        if (c.pipe)
            writer = std::thread([&] { std::ofstream(c.path, std::ios::binary) << list; });
        std::FILE* progress = std::fopen(NullDevice, "w");
        std::FILE* report = std::fopen(NullDevice, "w");
        {
            DriveDAndAList drives;
            ConsoleCheck check(files, drives, progress, report);
            EXPECT_EQ(
                check.check(parseCommandLine({"--check", "D:", "--checksums", c.path.string()})),
                c.status);
        }
        if (writer.joinable())
            writer.join();
        std::fclose(progress);
        std::fclose(report);
        if (c.status == 2) {
            EXPECT_TRUE(files.reads().empty());
        }
    }
    std::filesystem::remove_all(folder);
}
