// The command-line check as a script sees it: its exit status, its one line on standard error
// and its report files, over small trees served by the fault file system.

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/RangeMap.h"
#include "platform/qt/RunPicture.h"
#include "platform/qt/RunPictureWindow.h"
#include "support/ChildProcess.h"
#include "support/Command.h"
#include "support/DiscImage.h"
#include "support/FatStick.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/FuseMount.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

QJsonObject parsedReport(const fs::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

std::string member(const QJsonObject& object, const char* name)
{
    return object[QString::fromUtf8(name)].toString().toStdString();
}

std::string fileText(const fs::path& file)
{
    return fs::exists(file) ? readFile(file) : std::string("(missing)");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Names of a folder's entries, sorted.
std::set<std::string> entriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Waits up to `limit` for `pid` to catch `signal` (its handler installed); false if it does not.
bool catchesSignal(pid_t pid, int signal, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    const fs::path status = "/proc/" + std::to_string(pid) + "/status";
    do {
        std::istringstream lines(fs::exists(status) ? readFile(status) : std::string());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("SigCgt:") &&
                ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

class CommandLineCheck : public ::testing::Test {
protected:
    void SetUp() override { VELLORAN_REQUIRE_FUSE(); }
    void TearDown() override { m_mounts.clear(); }

    // A small tree of its own, served by faultfs with `plan`, named `name`; its mount point.
    fs::path mount(const std::string& name, const std::string& plan = "",
                   const std::vector<std::string>& extraFiles = {})
    {
        TreeBuilder tree(m_tmp / ("source-" + name));
        tree.file("a.txt", 1000);
        tree.file("sub/b.txt", 3000);
        for (const std::string& file : extraFiles)
            tree.file(file, 10);
        FaultMountOptions options;
        options.mountName = name;
        options.workParent = m_tmp.path();
        m_mounts.push_back(std::make_unique<FaultMount>(tree.root(), plan, options));
        return m_mounts.back()->mountPoint();
    }

    static CommandResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), VELLORAN_PROGRAM);
        return runCommand(arguments);
    }

    // The program run by `sh -c SCRIPT`, where "$0" is the program and "$@" its arguments.
    static CommandResult runIn(const std::string& script, std::vector<std::string> arguments)
    {
        std::vector<std::string> argv{"sh", "-c", script, VELLORAN_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv);
    }

    TempDir m_tmp;
    std::vector<std::unique_ptr<FaultMount>> m_mounts;
};

// A report or a picture that cannot be written is one line saying why and exit status 2, whatever
// takes it, and an earlier one at its name stays as it was.
TEST_F(CommandLineCheck, AReportThatCannotBeWrittenSaysWhyAndExitsWithTwo)
{
    const fs::path disc = mount("DISC");
    const fs::path out = m_tmp / "out";
    fs::create_directory(out);
    // A tmpfs can be mounted in a mount namespace of our own (root only); its content is looked
    // at from inside, where it is gone once the namespace ends.
    const bool mayMount = ::geteuid() == 0;
    const std::string lookInside =
        R"sh(; s=$?; printf "kept=%s\n" "$(cat "$OUT/report")"; ls -A "$OUT"; exit $s)sh";
    struct Sink {
        std::string name;
        std::string script;
        bool toFile;          // FILE, holding an earlier report or picture
        std::string message;  // for a picture, "report" reads "picture"
        bool pictureToo;
    };
    const Sink sinks[] = {
        {"/dev/full", R"(exec "$0" "$@")", false,
         "/dev/full: the report cannot be written: No space left on device", true},
        {"standard output on /dev/full", R"(exec "$0" "$@" >/dev/full)", false,
         "standard output: the report cannot be written: No space left on device", false},
        {"closed standard output", R"(exec "$0" "$@" >&-)", false, "standard output: closed",
         false},
        // Smaller than any report or picture; a write past it fails instead of ending the program.
        {"a file-size limit", R"(trap '' XFSZ; ulimit -f 1; exec "$0" "$@")", true,
         "the report cannot be written: File too large", true},
        {"a full tmpfs",
         R"(exec unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$OUT" || exit 99
            printf EARLIER >"$OUT/report"
            head -c 1000000 /dev/zero >"$OUT/filler" 2>/dev/null
            "$0" "$@")" +
             lookInside + R"(' "$0" "$@")",
         true, "the report cannot be written: No space left on device", true},
    };
    for (const Sink& sink : sinks) {
        const bool inTmpfs = sink.name == "a full tmpfs";
        if (inTmpfs && !mayMount) {
            if (skipIsFailure())
                ADD_FAILURE() << "a tmpfs cannot be mounted without root";
            continue;
        }
        for (const std::string what : {"report", "picture"}) {
            if (what == "picture" && !sink.pictureToo)
                continue;
            std::string message = sink.message;
            if (what == "picture")
                message.replace(message.find("report"), 6, "picture");
            for (const std::string format : {"tsv", "json"}) {
                SCOPED_TRACE(sink.name + ", " + what + ", " + format);
                const fs::path report = out / "report";
                writeFile(report, "EARLIER");
                std::vector<std::string> arguments{"--check", disc.string(), "--format", format};
                if (sink.name == "/dev/full")
                    arguments.insert(arguments.end(), {"--" + what, "/dev/full"});
                if (sink.toFile)
                    arguments.insert(arguments.end(), {"--" + what, report.string()});
                const CommandResult result =
                    runIn("export OUT='" + out.string() + "'; " + sink.script, arguments);
                EXPECT_EQ(result.exitCode, 2) << result.output;
                EXPECT_TRUE(contains(result.output, message)) << result.output;
                // One line: the reason, and no usage.
                EXPECT_FALSE(contains(result.output, "Usage:")) << result.output;
                // The earlier one stays, and no temporary is left beside it.
                if (inTmpfs) {
                    EXPECT_TRUE(contains(result.output, "kept=EARLIER\nfiller\nreport\n"))
                        << result.output;
                }
                EXPECT_EQ(fileText(report), "EARLIER");
                EXPECT_EQ(entriesOf(out), (std::set<std::string>{"report"}));
            }
        }
    }
}

// The destinations are opened before the disc is read: a report or a picture that cannot go
// anywhere costs no check.
TEST_F(CommandLineCheck, TheDestinationIsTriedBeforeTheCheck)
{
    const fs::path disc = mount("DISC");
    fs::create_directory(m_tmp / "folder");
    const std::pair<fs::path, std::string> cases[] = {
        {m_tmp / "missing" / "r.tsv", "No such file or directory"},
        {m_tmp / "folder", "Is a directory"},
    };
    for (const auto& [file, reason] : cases) {
        for (const std::string what : {"report", "picture"}) {
            SCOPED_TRACE(what);
            const CommandResult result =
                run({"--check", disc.string(), "--" + what, file.string()});
            EXPECT_EQ(result.exitCode, 2) << result.output;
            EXPECT_TRUE(contains(result.output,
                                 file.string() + ": the " + what + " cannot be written: " + reason))
                << result.output;
            // Nothing was read: no closing message.
            EXPECT_FALSE(contains(result.output, "正常に終了しました")) << result.output;
        }
    }
}

// A report or a picture reaches what its name leads to, whole: through a symbolic link to the
// file it names (the link stays), and on a file system without unnamed files (FAT answers
// EOPNOTSUPP) through a temporary of our own name, which goes once the file is in place.
TEST_F(CommandLineCheck, ADestinationOfEveryKindGetsTheWholeFile)
{
    VELLORAN_REQUIRE_PROGRAM("fusefat");
    VELLORAN_REQUIRE_PROGRAM("mkfs.vfat");
    const fs::path disc = mount("DISC");
    FatStick stick(m_tmp.path(), m_tmp / "stick", 16 * 1024 * 1024);
    struct Case {
        std::string name;
        fs::path file;    // as named on the command line
        fs::path target;  // where it must land
    };
    fs::create_directories(m_tmp / "links");
    fs::create_directories(m_tmp / "elsewhere");
    fs::create_symlink(m_tmp / "elsewhere" / "real", m_tmp / "links" / "named");
    const Case cases[] = {
        {"a symbolic link to a file in another folder", m_tmp / "links" / "named",
         m_tmp / "elsewhere" / "real"},
        {"a FAT file system", stick.mountPoint() / "file", stick.mountPoint() / "file"},
    };
    for (const Case& c : cases) {
        for (const std::string what : {"report", "picture"}) {
            SCOPED_TRACE(c.name + ", " + what);
            writeFile(c.target, "EARLIER");
            const std::set<std::string> namedBefore = entriesOf(c.file.parent_path());
            const std::set<std::string> targetBefore = entriesOf(c.target.parent_path());
            std::vector<std::string> arguments{"--check", disc.string(), "--" + what,
                                               c.file.string()};
            if (what == "picture")
                arguments.insert(arguments.end(), {"--report", (m_tmp / "r.tsv").string()});
            const CommandResult result = run(arguments);
            EXPECT_EQ(result.exitCode, 0) << result.output;
            const std::string written = fileText(c.target);
            if (what == "report") {
                EXPECT_TRUE(written.starts_with("\xEF\xBB\xBFprogram\tVelloran\n")) << written;
            } else {
                EXPECT_EQ(QImage(QString::fromStdString(c.target.string()), "PNG").size(),
                          RunPictureWindow::SavedSize);
            }
            if (c.file != c.target) {
                EXPECT_TRUE(fs::is_symlink(c.file));
            }
            EXPECT_EQ(entriesOf(c.file.parent_path()), namedBefore);
            EXPECT_EQ(entriesOf(c.target.parent_path()), targetBefore);
        }
    }
    stick.unmount();
}

// A pipe without a reader holds the opening of a report or a picture; the first Ctrl+C ends the
// wait, before anything is read, with the reason and exit status 2.
TEST_F(CommandLineCheck, ThePipeOfAReportWithoutAReaderGivesWayToTheFirstCtrlC)
{
    const fs::path disc = mount("DISC");
    for (const std::string what : {"report", "picture"}) {
        SCOPED_TRACE(what);
        const TempDir out("velloran-pipe", m_tmp.path());
        const fs::path pipe = out / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::vector<std::string> argv{VELLORAN_PROGRAM, "--check", disc.string(), "--" + what,
                                      pipe.string()};
        if (what == "picture")
            argv.insert(argv.end(), {"--report", (out / "r.tsv").string()});
        ChildProcess program(argv, out / "output.txt");
        // Once Ctrl+C is the program's to handle (before that it would simply end it).
        ASSERT_TRUE(catchesSignal(program.pid(), SIGINT, std::chrono::seconds(30)));
        program.signal(SIGINT);
        const std::optional<int> exitCode = program.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(exitCode.has_value()) << "the first Ctrl+C was not taken";
        const std::string output = readFile(out / "output.txt");
        EXPECT_EQ(*exitCode, 2) << output;
        EXPECT_TRUE(contains(output, pipe.string() + ": the " + what + " cannot be written"))
            << output;
        EXPECT_FALSE(contains(output, "正常に終了しました")) << output;
        EXPECT_FALSE(fs::exists(out / "r.tsv"));
    }
}

// The report goes through a temporary of our own: whatever stands at FILE.part is the user's and
// is neither followed nor replaced nor removed.
TEST_F(CommandLineCheck, NothingAtTheReportsPartNameIsTouched)
{
    const fs::path disc = mount("DISC");
    struct Case {
        std::string name;
        std::function<void(const fs::path& part)> make;
        std::function<void(const fs::path& part)> expectUntouched;
    };
    const Case cases[] = {
        {"a symbolic link",
         [](const fs::path& part) {
             writeFile(part.parent_path() / "target", "TARGET");
             fs::create_symlink("target", part);
         },
         [](const fs::path& part) {
             EXPECT_TRUE(fs::is_symlink(part));
             EXPECT_EQ(fileText(part.parent_path() / "target"), "TARGET");
         }},
        {"a user's file", [](const fs::path& part) { writeFile(part, "MINE"); },
         [](const fs::path& part) { EXPECT_EQ(fileText(part), "MINE"); }},
        {"an empty folder", [](const fs::path& part) { fs::create_directory(part); },
         [](const fs::path& part) { EXPECT_TRUE(fs::is_directory(part)); }},
        {"a folder with files",
         [](const fs::path& part) {
             fs::create_directory(part);
             writeFile(part / "inside", "INSIDE");
         },
         [](const fs::path& part) { EXPECT_EQ(fileText(part / "inside"), "INSIDE"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir out("velloran-part", m_tmp.path());
        const fs::path report = out / "r.tsv";
        writeFile(report, "EARLIER");
        c.make(out / "r.tsv.part");
        const std::set<std::string> before = entriesOf(out.path());
        const CommandResult result = run({"--check", disc.string(), "--report", report.string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(fileText(report).starts_with("\xEF\xBB\xBFprogram\tVelloran\n"));
        c.expectUntouched(out / "r.tsv.part");
        EXPECT_EQ(entriesOf(out.path()), before);
    }
}

// Each way a run can fall short has its own end in the report, and only a run that read
// everything ends with 0.
TEST_F(CommandLineCheck, TheReportsEndAndTheExitStatusSayHowTheRunEnded)
{
    struct Case {
        std::string name;
        std::string plan;
        std::vector<std::string> extraFiles;
        std::string end;
        int exitCode;
    };
    const Case cases[] = {
        {"normal", "", {}, "normal", 0},
        {"errors", "eio a.txt 0 0", {}, "errors", 1},
        {"other errors", "listerr sub 13", {}, "other_errors", 1},
        // A backslash cannot stand in a drive-letter path: the entry is left out.
        {"skipped entry", "", {"back\\slash.txt"}, "skipped_entries", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disc = mount(c.name, c.plan, c.extraFiles);
        const fs::path report = m_tmp / (c.name + ".json");
        const CommandResult result = run({"--check", disc.string(), "--report", report.string()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        const QJsonObject json = parsedReport(report);
        EXPECT_EQ(member(json, "end"), c.end);
        const QJsonObject counts = json["counts"].toObject();
        if (c.name == "skipped entry") {
            EXPECT_EQ(counts["skipped_entries"].toInteger(), 1);
            const QJsonObject other = json["other_errors"].toArray()[0].toObject();
            EXPECT_TRUE(member(other, "skipped_entry").ends_with(":\\back\\slash.txt"))
                << member(other, "skipped_entry");
        }
        // The same end in TSV.
        const fs::path tsv = m_tmp / (c.name + ".tsv");
        EXPECT_EQ(run({"--check", disc.string(), "--report", tsv.string()}).exitCode, c.exitCode);
        std::string end = c.end;
        std::replace(end.begin(), end.end(), '_', ' ');
        EXPECT_TRUE(contains(fileText(tsv), "\nend\t" + end + "\n")) << fileText(tsv);
    }
}

// A TSV file starts with a byte-order mark for spreadsheets; on standard output it would start
// the first line a pipe's reader gets, so there it has none.
TEST_F(CommandLineCheck, OnlyATsvFileStartsWithAByteOrderMark)
{
    const fs::path disc = mount("MARK");
    const std::string file = "'" + (m_tmp / "mark.tsv").string() + "'";
    const struct {
        const char* how;
        std::string script;
        std::string start;
    } cases[] = {
        {"standard output", R"("$0" "$@" 2>/dev/null | head -c 20)", "program\tVelloran\n"},
        {"--report -", R"("$0" "$@" --report - 2>/dev/null | head -c 20)", "program\tVelloran\n"},
        {"a file", R"("$0" "$@" --report )" + file + " 2>/dev/null; head -c 20 " + file,
         "\xEF\xBB\xBFprogram\tVelloran\n"},
    };
    for (const auto& c : cases) {
        const CommandResult result = runIn(c.script, {"--check", disc.string()});
        EXPECT_TRUE(result.output.starts_with(c.start)) << c.how << ": " << result.output;
    }
}

// Several drives: one report each, named by its letter; the exit status is the worst of theirs
// whatever their order; each closing line names its drive.
TEST_F(CommandLineCheck, SeveralDrivesGetAReportEachAndTheWorstExitStatus)
{
    const fs::path faulty = mount("FAULTY", "eio a.txt 0 0");
    const fs::path clean = mount("CLEAN");
    const fs::path out = m_tmp / "several";
    fs::create_directory(out);
    const CommandResult result =
        run({"--check", faulty.string(), clean.string(), "--report", (out / "r.json").string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::map<std::string, std::string> mountOfReport;
    for (const std::string& name : entriesOf(out)) {
        const QJsonObject drive = parsedReport(out / name)["drive"].toObject();
        const std::string root = member(drive, "root");
        ASSERT_EQ(root.size(), 3u) << name;
        EXPECT_EQ(name, std::string("r-") + root[0] + ".json");
        mountOfReport[member(drive, "mount_point")] = root;
    }
    ASSERT_EQ(mountOfReport.size(), 2u);
    const std::string faultyRoot = mountOfReport[faulty.string()];
    const std::string cleanRoot = mountOfReport[clean.string()];
    EXPECT_NE(faultyRoot, cleanRoot);
    EXPECT_TRUE(contains(result.output, faultyRoot + " 1個のファイルにエラーがあります"))
        << result.output;
    EXPECT_TRUE(contains(result.output, cleanRoot + " 正常に終了しました")) << result.output;

    // A drive named twice, by the same or another name, is bad usage before anything is read.
    for (const std::vector<std::string>& twice :
         {std::vector<std::string>{clean.string(), clean.string()},
          std::vector<std::string>{clean.string(), (clean / "." / "").string()}}) {
        std::vector<std::string> arguments{"--check"};
        arguments.insert(arguments.end(), twice.begin(), twice.end());
        const CommandResult again = run(arguments);
        EXPECT_EQ(again.exitCode, 2) << again.output;
        EXPECT_TRUE(contains(again.output, "is named twice")) << again.output;
        EXPECT_FALSE(contains(again.output, "正常に終了しました")) << again.output;
    }
}

// Ctrl+C ends the call, not only the drive being read: the drives after it are not checked.
TEST_F(CommandLineCheck, CtrlCDuringOneOfSeveralDrivesChecksNoMore)
{
    // Each read of the first drive's a.txt is held far past any wait of this test.
    const fs::path held = mount("HELD", "slow a.txt 600000\n");
    const fs::path clean = mount("CLEAN");
    const fs::path out = m_tmp / "interrupted";
    fs::create_directory(out);
    const fs::path output = m_tmp / "output.txt";
    ChildProcess program({VELLORAN_PROGRAM, "--check", held.string(), clean.string(), "--report",
                          (out / "r.json").string()},
                         output);
    const std::string waiting = "velloran: waiting 2 s for the drive: a.txt at byte 0\n";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !contains(fileText(output), waiting) && std::chrono::steady_clock::now() < until &&
         !program.poll();)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(contains(fileText(output), waiting)) << fileText(output);
    ASSERT_FALSE(program.poll()) << fileText(output);
    program.signal(SIGINT);
    const std::optional<int> exitCode = program.waitFor(std::chrono::seconds(60));

    ASSERT_TRUE(exitCode.has_value()) << "still running";
    EXPECT_EQ(*exitCode, 1) << fileText(output);
    // One report, of the drive that was read, and one closing line.
    const std::set<std::string> reports = entriesOf(out);
    ASSERT_EQ(reports.size(), 1u) << fileText(output);
    const QJsonObject json = parsedReport(out / *reports.begin());
    EXPECT_EQ(member(json["drive"].toObject(), "mount_point"), held.string());
    EXPECT_EQ(member(json, "end"), "aborted");
    const std::string text = fileText(output);
    const std::string aborted = "中断しました";
    EXPECT_EQ(text.find(aborted), text.rfind(aborted)) << text;
    EXPECT_FALSE(contains(text, "正常に終了しました")) << text;
}

// Bad usage is told before any window is made: with no display at all, a window would abort
// the program instead.
TEST(CommandLineUsage, BadUsageNeverOpensAWindow)
{
    const std::vector<std::string> noDisplay{
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", VELLORAN_PROGRAM};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "unknown argument --bogus"},
        {{"--chek", "D:"}, "unknown argument --chek"},
        {{"-h"}, "unknown argument -h"},
        {{"--check", "D:", "--report"}, "--report needs a value"},
        {{"--check", "D:", "--report", "--format", "json"}, "--report needs a value"},
        {{"--check", "D:", "--block-size", "512", "--block-size", "512"},
         "--block-size is given twice"},
        {{"--check", "D:", "--report", "a.tsv", "--report", "b.tsv"}, "--report is given twice"},
        {{}, "the window needs a display"},
    };
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> argv = noDisplay;
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CommandResult result = runCommand(argv, std::chrono::seconds(30));
        EXPECT_EQ(result.exitCode, 2) << describeCommand(argv) << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, message)) << describeCommand(argv) << "\n"
                                                      << result.output;
    }
}

// --list-drives writes labels and mount points escaped as the reports do: a mount point holding
// a line break or a tab cannot forge a line or a field.
TEST_F(CommandLineCheck, ListDrivesEscapesLabelsAndMountPoints)
{
    TreeBuilder tree(m_tmp / "source");
    tree.file("a.txt", 10);
    const std::string name = "x\nD:\\FORGED\ty\xe2\x80\xae";
    FaultMountOptions options;
    options.mountName = name;
    options.workParent = m_tmp.path();
    // Listed as a disc image, as fuseiso's mounts are.
    options.extraArguments = {"-o", "subtype=fuseiso"};
    const FaultMount image(tree.root(), "", options);
    const CommandResult result = run({"--list-drives"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string escaped = "x%0AD:\\FORGED%09y%E2%80%AE";
    std::string mountPoint = image.mountPoint().string();
    mountPoint.replace(mountPoint.size() - name.size(), name.size(), escaped);
    EXPECT_TRUE(contains(result.output, ":\\" + escaped + "\t" + mountPoint + "\n"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "\nD:\\FORGED")) << result.output;
}

// A disc of 100,001 files: the file limit ends the listing, the report says so and names the
// file never listed, and the exit status is 1. The image grafts one empty file under every name,
// so no tree of 100,001 files is made.
TEST(CommandLineLimit, ADiscPastTheFileLimitExitsWithOneAndNamesTheFileNotListed)
{
    VELLORAN_REQUIRE_FUSE();
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    const TempDir tmp;
    writeFile(tmp / "empty", "");
    std::string list;
    for (int i = 0; i <= 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%03d/f%06d=", i / 1000, i);
        list += name + (tmp / "empty").string() + "\n";
    }
    writeFile(tmp / "list", list);
    const fs::path image = tmp / "big.iso";
    const CommandResult built =
        runCommand({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-V", "BIG", "-graft-points",
                    "-path-list", (tmp / "list").string(), "-o", image.string()});
    ASSERT_TRUE(built.ok()) << built.output;
    const fs::path mountPoint = tmp / "BIG";
    fs::create_directory(mountPoint);
    const FuseMount disc({"fuseiso", "-n", image.string(), mountPoint.string(), "-f", "-s"},
                         mountPoint, tmp / "fuseiso.log");

    const fs::path report = tmp / "report.json";
    const CommandResult result =
        runCommand({VELLORAN_PROGRAM, "--check", mountPoint.string(), "--report", report.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "ファイルの数が10万を超えました")) << result.output;
    const QJsonObject json = parsedReport(report);
    EXPECT_EQ(member(json, "end"), "limit_reached");
    EXPECT_EQ(member(json, "limit"), "files");
    EXPECT_EQ(json["counts"].toObject()["files_listed"].toInteger(), 100000);
    EXPECT_EQ(json["counts"].toObject()["files_ok"].toInteger(), 100000);
    // Breadth-first, the last folder's one file is the one left out.
    EXPECT_EQ(member(json, "first_not_listed").substr(1), ":\\d100\\f100000");
}

// --picture: the run drawn as the window draws it, without a display, where the reads found it.
TEST_F(CommandLineCheck, APictureOfTheRunShowsWhereTheReadsFailed)
{
    // a.txt is bytes 0 to 999 of the run, sub/b.txt 1,000 to 3,999; its block from 1,024 fails.
    const fs::path disc = mount("PICTURE", "eio sub/b.txt 1024 2047\n");
    const fs::path picture = m_tmp / "run.png";
    const CommandResult result =
        run({"--check", disc.string(), "--report", (m_tmp / "run.json").string(), "--picture",
             picture.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const QImage image(QString::fromStdString(picture.string()), "PNG");
    ASSERT_EQ(image.size(), RunPictureWindow::SavedSize) << result.output;
    const QRectF strip =
        runPicture::stripArea(QRectF(QPointF(0, 0), QSizeF(RunPictureWindow::SavedSize)));
    const auto at = [&](std::int64_t byte) {
        return image.pixelColor(
            static_cast<int>(strip.left() + strip.width() * static_cast<double>(byte) / 4000.0),
            static_cast<int>(strip.center().y()));
    };
    EXPECT_EQ(at(500), runPicture::readColour());
    EXPECT_EQ(at(1000 + 1024 + 256), runPicture::colourOf(RunTrace::Mark::Unreadable));
    EXPECT_EQ(at(1000 + 2048 + 256), runPicture::colourOf(RunTrace::Mark::Untried));

    // A picture that cannot be written is one line and exit status 2.
    const CommandResult unwritable =
        run({"--check", disc.string(), "--report", (m_tmp / "again.json").string(), "--picture",
             (m_tmp / "missing" / "run.png").string()});
    EXPECT_EQ(unwritable.exitCode, 2) << unwritable.output;
    EXPECT_NE(unwritable.output.find("run.png: the picture cannot be written"), std::string::npos)
        << unwritable.output;
}

// A file cut short while it is read (on a real file system, the source under faultfs) fails as
// "size changed", not with unreadable ranges, in either mode.
TEST_F(CommandLineCheck, AFileCutShortWhileItIsReadFailsAsASizeChange)
{
    for (const bool mapMode : {false, true}) {
        SCOPED_TRACE(mapMode ? "map mode" : "default");
        const std::string name = mapMode ? "CUTMAP" : "CUT";
        // Each read of sub/b.txt (3,000 bytes, three blocks) is held long enough to be told.
        const fs::path disc = mount(name, "slow sub/b.txt 2500\n");
        const fs::path report = m_tmp / (name + ".json");
        std::vector<std::string> argv{VELLORAN_PROGRAM, "--check",      disc.string(), "--report",
                                      report.string(),  "--block-size", "1024"};
        if (mapMode)
            argv.push_back("--map");
        const fs::path output = m_tmp / (name + ".out");
        ChildProcess program(argv, output);
        const std::string waiting = "velloran: waiting 2 s for the drive: b.txt at byte 0\n";
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !contains(fileText(output), waiting) && std::chrono::steady_clock::now() < until &&
             !program.poll();)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(contains(fileText(output), waiting)) << fileText(output);
        fs::resize_file(m_tmp / ("source-" + name) / "sub" / "b.txt", 1500);
        const std::optional<int> exitCode = program.waitFor(std::chrono::seconds(60));
        ASSERT_TRUE(exitCode.has_value());
        EXPECT_EQ(*exitCode, 1) << fileText(output);
        const QJsonObject json = parsedReport(report);
        EXPECT_EQ(member(json, "end"), "errors");
        const QJsonArray files = json["files"].toArray();
        ASSERT_EQ(files.size(), 2);
        EXPECT_EQ(member(files[0].toObject(), "result"), "ok");
        EXPECT_EQ(member(files[1].toObject(), "result"), "size_changed")
            << QJsonDocument(files[1].toObject()).toJson().toStdString();
        const QJsonArray errors = json["errors"].toArray();
        ASSERT_EQ(errors.size(), 1) << QJsonDocument(errors).toJson().toStdString();
    }
}

// --speed on what has no drive to slow down: one line why, and the check goes on as ever.
TEST_F(CommandLineCheck, ASpeedTheMediumCannotTakeIsToldAndTheCheckGoesOn)
{
    const fs::path disc = mount("SPEED");
    const CommandResult result = run(
        {"--check", disc.string(), "--speed", "4", "--report", (m_tmp / "speed.json").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(": the speed is not set: "), std::string::npos) << result.output;
    EXPECT_EQ(member(parsedReport(m_tmp / "speed.json"), "end"), "normal");
}

// --map: every bad range of every file, to the 2,048-byte sector, a file over 4 GiB included.
// The file system passes each read through as asked ("cache direct"): through a page cache a
// bad sector takes the other sector of its page down with it.
TEST_F(CommandLineCheck, MapModeFindsEveryBadRangeToTheSector)
{
    TreeBuilder tree(m_tmp / "source-map");
    tree.file("three.bin", 20000);
    // Sparse: 4 GiB and 100,000 bytes of zeros cost no disc space.
    const std::uint64_t bigSize = (std::uint64_t{1} << 32) + 100000;
    fs::resize_file(tree.textFile("big.bin", ""), bigSize);
    FaultMountOptions options;
    options.mountName = "MAP";
    options.workParent = m_tmp.path();
    const FaultMount fault(tree.root(),
                           "cache direct\n"
                           "eio three.bin 0 10\n"
                           "eio three.bin 9000 9001\n"
                           "eio three.bin 19000 19000\n"
                           "eio big.bin 4294970000 4294970000\n",
                           options);
    const fs::path report = m_tmp / "map.json";
    const CommandResult result = run({"--check", fault.mountPoint().string(), "--map",
                                      "--block-size", "1048576", "--report", report.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;

    const QJsonObject json = parsedReport(report);
    EXPECT_TRUE(json["map_mode"].toBool());
    std::map<std::string, std::vector<std::string>> ranges;
    std::map<std::string, std::string> states;
    for (const QJsonValue value : json["files"].toArray()) {
        const QJsonObject file = value.toObject();
        const std::string path = member(file, "path");
        const std::string name = path.substr(path.find_last_of('\\') + 1);
        states[name] = member(file, "status");
        for (const QJsonValue range : file["ranges"].toArray())
            ranges[name].push_back(std::to_string(range["offset"].toInteger()) + "+" +
                                   std::to_string(range["length"].toInteger()) + " " +
                                   member(range.toObject(), "status"));
    }
    EXPECT_EQ(states, (std::map<std::string, std::string>{{"big.bin", "partial"},
                                                          {"three.bin", "partial"}}));
    EXPECT_EQ(
        ranges["three.bin"],
        (std::vector<std::string>{"0+2048 unreadable", "2048+6144 read", "8192+2048 unreadable",
                                  "10240+8192 read", "18432+1568 unreadable"}));
    EXPECT_EQ(ranges["big.bin"],
              (std::vector<std::string>{"0+4294969344 read", "4294969344+2048 unreadable",
                                        "4294971392+95904 read"}));
    // One error row per bad range.
    std::vector<std::string> errors;
    for (const QJsonValue value : json["errors"].toArray())
        errors.push_back(std::to_string(value["first_byte"].toInteger()) + "-" +
                         std::to_string(value["last_byte"].toInteger()));
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"0-2047", "18432-19999", "4294969344-4294971391",
                                                "8192-10239"}));
}

// Whether the process `pid` holds `folder` open (a run holds its rescue folder from its start).
bool holdsOpen(pid_t pid, const fs::path& folder)
{
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, error))
        if (fs::read_symlink(entry.path(), error) == folder)
            return true;
    return false;
}

// A rescue folder takes one disc, and one run at a time: another disc of the same label (another
// listing), or a second run while the first holds the folder, is refused as bad usage before it
// reads or writes anything.
TEST_F(CommandLineCheck, ARescueFolderTakesOneDiscAndOneRunAtATime)
{
    const fs::path disc = mount("SAME");
    const fs::path rescue = m_tmp / "save";
    fs::create_directory(rescue);
    const CommandResult first = run({"--check", disc.string(), "--rescue", rescue.string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string copy = fileText(rescue / "a.txt");

    TreeBuilder otherTree(m_tmp / "source-other");
    otherTree.textFile("a.txt", "the other disc's");
    otherTree.file("sub/b.txt", 3000);
    FaultMountOptions options;
    options.mountName = "SAME";
    options.workParent = m_tmp.path();
    const FaultMount other(otherTree.root(), "", options);
    const CommandResult refused =
        run({"--check", other.mountPoint().string(), "--rescue", rescue.string()});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_TRUE(contains(refused.output, "holds the rescue of another disc (SAME)"))
        << refused.output;
    EXPECT_EQ(fileText(rescue / "a.txt"), copy);

    // A later pass in map mode: the default mode would report each folder the first mirrored.
    m_mounts.front()->setPlan("slow sub/b.txt 2000\n");
    ChildProcess holder({VELLORAN_PROGRAM, "--check", disc.string(), "--map", "--block-size",
                         "65536", "--rescue", rescue.string()},
                        m_tmp / "holder.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holdsOpen(holder.pid(), rescue) && std::chrono::steady_clock::now() < deadline &&
           !holder.poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(holdsOpen(holder.pid(), rescue)) << fileText(m_tmp / "holder.log");
    const CommandResult second = run({"--check", disc.string(), "--rescue", rescue.string()});
    EXPECT_EQ(second.exitCode, 2) << second.output;
    EXPECT_TRUE(contains(second.output, "another run is rescuing into the folder"))
        << second.output;
    m_mounts.front()->setPlan("");
    EXPECT_EQ(holder.waitFor(std::chrono::seconds(60)), 0) << fileText(m_tmp / "holder.log");
}

// --map with --rescue: the damaged file's copy is the file with zeros at exactly its unreadable
// sectors, and the map beside it says the same as the report.
TEST_F(CommandLineCheck, MapModeRescueCopiesWhatCouldBeRead)
{
    TreeBuilder tree(m_tmp / "source-partial");
    tree.file("three.bin", 20000);
    FaultMountOptions options;
    options.mountName = "PARTIAL";
    options.workParent = m_tmp.path();
    const FaultMount fault(tree.root(),
                           "cache direct\n"
                           "eio three.bin 0 10\n"
                           "eio three.bin 9000 9001\n"
                           "eio three.bin 19000 19000\n",
                           options);
    const fs::path rescue = m_tmp / "rescued";
    fs::create_directory(rescue);
    const fs::path report = m_tmp / "partial.json";
    const CommandResult result = run({"--check", fault.mountPoint().string(), "--map", "--rescue",
                                      rescue.string(), "--report", report.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;

    std::string expected = TreeBuilder::expectedContent("three.bin", 20000);
    for (const auto& [first, size] : {std::pair{0, 2048}, {8192, 2048}, {18432, 1568}})
        std::fill_n(expected.begin() + first, size, '\0');
    EXPECT_EQ(fileText(rescue / "three.bin"), expected);

    const std::optional<RangeMap> map = parseMapFile(fileText(rescue / "three.bin.map"));
    ASSERT_TRUE(map) << fileText(rescue / "three.bin.map");
    EXPECT_EQ(map->currentStatus, '+');
    std::vector<std::string> fromMap;
    for (const MappedRange& range : map->ranges)
        fromMap.push_back(std::to_string(range.pos) + "+" + std::to_string(range.size) + " " +
                          static_cast<char>(range.status));
    EXPECT_EQ(fromMap, (std::vector<std::string>{"0+2048 -", "2048+6144 +", "8192+2048 -",
                                                 "10240+8192 +", "18432+1568 -"}));
    const QJsonObject file = parsedReport(report)["files"].toArray().at(0).toObject();
    EXPECT_EQ(member(file, "status"), "partial");
    EXPECT_EQ(member(file, "rescue"), "partial");
    EXPECT_EQ(member(file, "rescue_note"), "three.bin.map");
    // The copies' list holds whole copies only; the record lets a later run in.
    EXPECT_EQ(entriesOf(rescue),
              (std::set<std::string>{"three.bin", "three.bin.map", "velloran-rescue.txt"}));
}

// The same disc served again without its faults, as by a better drive: a second map-mode rescue
// into the folder of the first reads only what was bad, makes every copy the file it was made of
// and removes every map. The file over 4 GiB has data around its bad sector, so a sector left
// zero or written at the wrong place shows.
TEST_F(CommandLineCheck, ASecondMapRescueReadsOnlyWhatWasBadAndCompletesTheCopies)
{
    TreeBuilder tree(m_tmp / "source-second");
    tree.file("photos/three.bin", 20000);
    const std::uint64_t bigSize = (std::uint64_t{1} << 32) + 100000;
    const std::uint64_t around = 4294969344 - 4096;  // two sectors before the bad one
    const std::string near = TreeBuilder::expectedContent("near", 4096 * 3);
    {
        std::FILE* big = std::fopen(tree.textFile("big.bin", "").c_str(), "r+b");
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(::fseeko(big, static_cast<off_t>(around), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(near.data(), 1, near.size(), big), near.size());
        std::fclose(big);
        fs::resize_file(tree.root() / "big.bin", bigSize);
    }
    const auto bigTail = [&](const fs::path& file) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        std::string bytes(near.size(), '\0');
        const bool read = in != nullptr &&
                          ::fseeko(in, static_cast<off_t>(around), SEEK_SET) == 0 &&
                          std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
        if (in != nullptr)
            std::fclose(in);
        return read ? bytes : std::string("(unreadable)");
    };
    const fs::path rescue = m_tmp / "rescued twice";
    fs::create_directory(rescue);
    const std::vector<std::string> options = {"--map", "--block-size", "1048576", "--rescue",
                                              rescue.string()};
    FaultMountOptions mountOptions;
    mountOptions.mountName = "TWICE";
    mountOptions.workParent = m_tmp.path();
    {
        const FaultMount fault(tree.root(),
                               "cache direct\n"
                               "eio photos/three.bin 0 10\n"
                               "eio photos/three.bin 9000 9001\n"
                               "eio photos/three.bin 19000 19000\n"
                               "eio big.bin 4294970000 4294970000\n",
                               mountOptions);
        std::vector<std::string> command = {"--check", fault.mountPoint().string()};
        command.insert(command.end(), options.begin(), options.end());
        const CommandResult first = run(command);
        ASSERT_EQ(first.exitCode, 1) << first.output;
    }
    std::string holed = near;
    std::fill_n(holed.begin() + 4096, 2048, '\0');
    ASSERT_EQ(bigTail(rescue / "big.bin"), holed);
    ASSERT_EQ(entriesOf(rescue),
              (std::set<std::string>{"big.bin", "big.bin.map", "photos", "velloran-rescue.txt"}));
    ASSERT_EQ(entriesOf(rescue / "photos"), (std::set<std::string>{"three.bin", "three.bin.map"}));

    const fs::path log = m_tmp / "second reads.log";
    const FaultMount fault(tree.root(), "cache direct\nlog " + log.string() + "\n", mountOptions);
    std::vector<std::string> command = {"--check", fault.mountPoint().string(), "--report",
                                        (m_tmp / "second.json").string()};
    command.insert(command.end(), options.begin(), options.end());
    const CommandResult second = run(command);
    EXPECT_EQ(second.exitCode, 0) << second.output;

    EXPECT_EQ(fileText(rescue / "photos" / "three.bin"),
              TreeBuilder::expectedContent("photos/three.bin", 20000));
    EXPECT_EQ(fs::file_size(rescue / "big.bin"), bigSize);
    EXPECT_EQ(bigTail(rescue / "big.bin"), near);
    EXPECT_EQ(entriesOf(rescue),
              (std::set<std::string>{"SHA256SUMS", "big.bin", "photos", "velloran-rescue.txt"}));
    // Both copies are in the folder's list, and the standard tool agrees with it.
    const CommandResult listed = runCommand(
        {"env", "-C", rescue.string(), "sha256sum", "--check", "--strict", "SHA256SUMS"});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, "big.bin: OK\nphotos/three.bin: OK\n");
    for (const QJsonValue value : parsedReport(m_tmp / "second.json")["files"].toArray()) {
        EXPECT_EQ(member(value.toObject(), "status"), "ok");
        EXPECT_EQ(member(value.toObject(), "rescue"), "copied");
    }
    // Only the bad sectors were asked for, each once.
    std::vector<std::string> reads;
    std::istringstream lines(fileText(log));
    for (std::string line; std::getline(lines, line);)
        reads.push_back(line);
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::string>{
                         "big.bin 4294969344 2048 ok", "photos/three.bin 0 2048 ok",
                         "photos/three.bin 18432 1568 ok", "photos/three.bin 8192 2048 ok"}));
}

}  // namespace
}  // namespace velloran::test
