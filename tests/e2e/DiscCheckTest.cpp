#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "CheckWindow.h"
#include "DiscFixture.h"
#include "support/ChildProcess.h"
#include "support/Command.h"
#include "support/DiscImage.h"
#include "support/DrivePaths.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/MountTable.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Message = std::pair<std::string, std::string>;

const std::string kLabel = "VELLORAN_E2E";

// The files of one folder as fileList shows them: the folder's path and its (name, size) pairs.
// Within a folder the service's order is its own, so the pairs are compared sorted.
struct FolderFiles {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;

    bool operator==(const FolderFiles&) const = default;
};

void PrintTo(const FolderFiles& group, std::ostream* os)
{
    *os << group.folder << " {";
    for (const auto& [name, size] : group.files)
        *os << " " << name << " (" << size << ")";
    *os << " }";
}

// Breadth-first from the source tree: each folder's files, then its subfolders queued. Siblings
// are queued in the order the mounted disc gives them, since the program sorts nothing.
// `unlistable` folders (relative, '/') are queued but add no file and no subfolder.
std::vector<FolderFiles> expectedListing(const fs::path& source, const fs::path& disc,
                                         const std::set<std::string>& unlistable = {})
{
    std::vector<FolderFiles> groups;
    std::deque<std::string> queue{""};
    while (!queue.empty()) {
        const std::string folder = queue.front();
        queue.pop_front();
        if (unlistable.contains(folder))
            continue;
        FolderFiles group{onDiscD(folder.empty() ? "" : folder + "/"), {}};
        for (const auto& entry : fs::directory_iterator(source / folder))
            if (entry.symlink_status().type() == fs::file_type::regular)
                group.files.emplace_back(entry.path().filename().string(),
                                         withCommas(entry.file_size()));
        std::sort(group.files.begin(), group.files.end());
        if (!group.files.empty())
            groups.push_back(std::move(group));
        for (const auto& entry : fs::directory_iterator(disc / folder))
            if (entry.symlink_status().type() == fs::file_type::directory) {
                const std::string name = entry.path().filename().string();
                queue.push_back(folder.empty() ? name : folder + "/" + name);
            }
    }
    return groups;
}

// fileList's rows grouped by folder, in row order.
std::vector<FolderFiles> listedGroups(const std::vector<Row>& rows)
{
    std::vector<FolderFiles> groups;
    for (const Row& row : rows) {
        const std::size_t cut = row[1].rfind('\\') + 1;
        const std::string folder = row[1].substr(0, cut);
        if (groups.empty() || groups.back().folder != folder)
            groups.push_back({folder, {}});
        groups.back().files.emplace_back(row[1].substr(cut), row[2]);
    }
    for (FolderFiles& group : groups)
        std::sort(group.files.begin(), group.files.end());
    return groups;
}

// Rows whose number column is not their position: they must run 1, 2, 3, ... exactly.
std::vector<std::string> misnumbered(const std::vector<Row>& rows, bool withThousands)
{
    std::vector<std::string> wrong;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string want = withThousands ? withCommas(i + 1) : std::to_string(i + 1);
        if (rows[i][0] != want)
            wrong.push_back(rows[i][0] + " at row " + want);
    }
    return wrong;
}

// Every listed file gets its checked row, in table order: (number, path).
std::vector<Row> everyFileChecked(const std::vector<Row>& listed)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < listed.size(); ++i)
        rows.push_back({withCommas(i + 1), listed[i][1], ""});
    return rows;
}

// The disc with faults: three read failures, one open failure and one folder that cannot be
// listed. Each failing block is known at 512 bytes, so its range text is too.
struct FaultyFile {
    std::string path;
    std::string plan;
    std::string error;
};

const std::string kBigFile = "大きい ファイル/several MiB.bin";
const std::string kUnlistable = "nested/a";

const std::vector<FaultyFile>& faultyFiles()
{
    static const std::vector<FaultyFile> files = {
        // The last, partial block (488 bytes): the range still spans a whole block.
        {"readme.txt", "eio readme.txt 999 999", "リードエラー 512～1,023の間にエラーあり"},
        {"日本語フォルダ/資料 ファイル.txt", "eio 日本語フォルダ/資料 ファイル.txt 0 0",
         "リードエラー 0～511の間にエラーあり"},
        // Block 3906; the later bad range is never reached, as the first failure ends the file.
        {kBigFile, "eio " + kBigFile + " 2000000 2000100\neio " + kBigFile + " 3000000 3000000",
         "リードエラー 1,999,872～2,000,383の間にエラーあり"},
        {"with space/file name 2.txt", "openerr with space/file name 2.txt 13", "オープンエラー "},
    };
    return files;
}

std::string listingFailure(int code, const std::string& folder, const std::string& entry = "")
{
    return std::to_string(code) + " ファイルリスト作成中に、フォルダ " + folder + " " + entry +
           " の次の" +
           "ファイルの取得エラーが発生しました。リードチェックできないファイルが存在するかもしれません";
}

// Every mount a test makes lives below m_tmp, so what is left there afterwards is a leak.
class DiscCheckTest : public DiscFixture {
protected:
    DiscCheckTest() : DiscFixture(kLabel) {}

    void TearDown() override
    {
        DiscFixture::TearDown();
        for (const MountEntry& e : mountsUnder(m_tmp.path()))
            ADD_FAILURE() << "left mounted: " << e.mountPoint << " (" << e.fsType << ")";
    }

    // The window's check, then the command line's over the same mount, which must end with
    // `exitCode` and report what the window shows; its report and output.
    QJsonObject checkedBothWays(CheckWindow& w, int exitCode, std::string& output);

    CheckWindow& openFaultyDisc()
    {
        m_source.addVariety();
        m_source.file(kBigFile, 5 * 1024 * 1024 + 123);
        // addVariety's empty folder lies below the unlistable one.
        m_source.folder("空 フォルダ/中も空");
        std::string plan = "listerr " + kUnlistable + " 5\n";
        for (const FaultyFile& f : faultyFiles())
            plan += f.plan + "\n";
        return openDisc(plan);
    }
};

TEST_F(DiscCheckTest, ACleanDiscIsListedBreadthFirstAndEveryFilePasses)
{
    m_source.addVariety();
    m_source.file(kBigFile, 5 * 1024 * 1024 + 123);
    for (int i = 0; i < 300; ++i) {
        const std::string group = std::to_string(10 + i % 12);
        m_source.file("many files/組 " + group + "/file " + std::to_string(i) + ".txt",
                      static_cast<std::uint64_t>(i * 37 % 1500));
    }
    CheckWindow& w = openDisc();
    EXPECT_THAT(w.driveList(), ElementsAre("D:\\" + kLabel));

    w.check();

    const std::vector<Row> listed = w.rows("fileList");
    EXPECT_EQ(listed.size(), 7u + 1u + 300u);
    EXPECT_THAT(misnumbered(listed, false), IsEmpty());
    EXPECT_EQ(listedGroups(listed), expectedListing(m_source.root(), discRoot()));
    EXPECT_EQ(w.rows("checkedList"), everyFileChecked(listed));
    EXPECT_THAT(w.rows("errorList"), IsEmpty());
    EXPECT_EQ(w.otherErrorsBox(), "");
    EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
}

TEST_F(DiscCheckTest, FaultsAreReportedWithTheirPathsRangesAndCountAndNothingElse)
{
    CheckWindow& w = openFaultyDisc();

    w.check();

    const std::vector<Row> listed = w.rows("fileList");
    EXPECT_EQ(listedGroups(listed), expectedListing(m_source.root(), discRoot(), {kUnlistable}));
    // The failures come in table order, numbered from 1.
    std::vector<Row> expectedErrors;
    for (const Row& file : listed)
        for (const FaultyFile& f : faultyFiles())
            if (file[1] == onDiscD(f.path))
                expectedErrors.push_back(
                    {std::to_string(expectedErrors.size() + 1), file[1], f.error});
    EXPECT_EQ(expectedErrors.size(), faultyFiles().size());
    EXPECT_EQ(w.rows("errorList"), expectedErrors);
    // Both passes over the folder fail before any entry: the name part is empty.
    const std::string line = listingFailure(5, onDiscD(kUnlistable + "/"));
    EXPECT_EQ(w.otherErrorsBox(), line + "\n" + line + "\n");
    // Failed files still get their checked row.
    EXPECT_EQ(w.rows("checkedList"), everyFileChecked(listed));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"4個のファイルにエラーがあります", "Velloran"}));
}

TEST_F(DiscCheckTest, RescueCopiesEveryCleanFileIntoTheMirroredTree)
{
    // A name the GNU checksum form must escape, beside the Japanese ones.
    m_source.file("日本語フォルダ/改行\nあり.txt", 3000);
    CheckWindow& w = openFaultyDisc();
    const fs::path save = m_tmp / "save";
    fs::create_directory(save);
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(save);
    w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(save));

    w.check();

    // No copy failed: only the four faults count.
    EXPECT_THAT(w.messages(), ElementsAre(Message{"4個のファイルにエラーがあります", "Velloran"}));
    // The source minus the bad files; the unlistable folder mirrored, empty.
    const fs::path expected = m_tmp / "expected";
    fs::copy(m_source.root(), expected, fs::copy_options::recursive);
    for (const FaultyFile& f : faultyFiles())
        ASSERT_TRUE(fs::remove(expected / f.path)) << f.path;
    fs::remove_all(expected / kUnlistable);
    fs::create_directory(expected / kUnlistable);
    // The copies' checksum list, which coreutils checks in the rescue folder.
    const CommandResult checked =
        runCommand({"env", "-C", save.string(), "sha256sum", "--check", "--strict", "SHA256SUMS"});
    EXPECT_TRUE(checked.ok()) << checked.output;
    EXPECT_NE(checked.output.find("\\n"), std::string::npos) << checked.output;
    EXPECT_NE(checked.output.find("日本語フォルダ/"), std::string::npos) << checked.output;
    const std::string list = readFile(save / "SHA256SUMS");
    std::ptrdiff_t copies = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(expected))
        copies += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), copies);
    fs::remove(save / "SHA256SUMS");
    EXPECT_TRUE(fs::remove(save / "velloran-rescue.txt"));
    EXPECT_THAT(treeDifferences(expected, save), IsEmpty());
}

// The accepted folder swapped for a link to another folder before the run: the run writes
// nothing anywhere, and reports each mirrored folder and each copy it could not make.
TEST_F(DiscCheckTest, RescueWritesNothingIntoAFolderSwappedForALink)
{
    m_source.file("a.txt", 100);
    m_source.file("docs/old/deeper/f.txt", 100);
    CheckWindow& w = openDisc();
    const fs::path save = m_tmp / "save";
    const fs::path users = m_tmp / "users";
    fs::create_directory(save);
    fs::create_directory(users);
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(save);
    w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(save));
    fs::rename(save, m_tmp / "accepted");
    fs::create_directory_symlink(users, save);

    w.check();

    EXPECT_TRUE(fs::is_empty(users));
    EXPECT_TRUE(fs::is_empty(m_tmp / "accepted"));
    EXPECT_EQ(w.otherErrorsBox(), listingFailure(ELOOP, "D:\\", "docs") + "\n" +
                                      listingFailure(ELOOP, "D:\\docs\\", "old") + "\n" +
                                      listingFailure(ELOOP, "D:\\docs\\old\\", "deeper") + "\n");
    const std::string row = "その他のエラー (" + std::to_string(ELOOP) + ")";
    EXPECT_THAT(w.rows("errorList"), ElementsAre(Row{"1", "D:\\a.txt", row},
                                                 Row{"2", "D:\\docs\\old\\deeper\\f.txt", row}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"2個のファイルにエラーがあります", "Velloran"}));
}

// An accepted folder holding only docs/, where docs/old links to another folder of the user:
// the disc's docs/old/deeper/f.txt gets nowhere near that folder.
TEST_F(DiscCheckTest, RescueNeverFollowsALinkInsideTheRescueFolder)
{
    m_source.file("docs/old/deeper/f.txt", 100);
    CheckWindow& w = openDisc();
    const fs::path save = m_tmp / "save";
    const fs::path users = m_tmp / "users";
    fs::create_directories(save / "docs");
    fs::create_directory(users);
    fs::create_directory_symlink(users, save / "docs" / "old");
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(save);
    w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(save));

    w.check();

    EXPECT_TRUE(fs::is_empty(users));
    EXPECT_TRUE(fs::is_symlink(save / "docs" / "old"));
    EXPECT_EQ(w.otherErrorsBox(), listingFailure(EEXIST, "D:\\", "docs") + "\n" +
                                      listingFailure(EEXIST, "D:\\docs\\", "old") + "\n" +
                                      listingFailure(ELOOP, "D:\\docs\\old\\", "deeper") + "\n");
    EXPECT_THAT(w.rows("errorList"),
                ElementsAre(Row{"1", "D:\\docs\\old\\deeper\\f.txt",
                                "その他のエラー (" + std::to_string(ELOOP) + ")"}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"1個のファイルにエラーがあります", "Velloran"}));
}

TEST_F(DiscCheckTest, ASecondCheckReadsTheMediumNotCachedPages)
{
    const std::uint64_t size = 64 * 1024;
    m_source.file("cached.bin", size);
    m_source.file("other/clean.txt", 700);
    CheckWindow& w = openDisc("cache keep");
    w.check();
    ASSERT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));

    // Cached reads reach faultfs a 4 KiB page at a time, so the bad range starts a page.
    m_fault->setPlan("cache keep\neio cached.bin 40960 40960");
    // The pages are cached now: a plain reader still gets every byte without asking faultfs.
    ASSERT_EQ(readFile(discRoot() / "cached.bin"),
              TreeBuilder::expectedContent("cached.bin", size));
    w.messages().clear();
    w.check();

    EXPECT_THAT(
        w.rows("errorList"),
        ElementsAre(Row{"1", "D:\\cached.bin", "リードエラー 40,960～41,471の間にエラーあり"}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"1個のファイルにエラーがあります", "Velloran"}));
}

TEST_F(DiscCheckTest, AbortEndsASlowReadAtItsNextPoll)
{
    m_source.file("a.txt", 100);
    m_source.file("slow/slow.bin", 1024 * 1024);
    m_source.file("slow/after/later.txt", 10);
    CheckWindow& w = openDisc("delay 20");

    // Clicks the real abort button a few blocks into the slow file, while the run reads a block
    // or between two.
    std::int64_t blockAtAbort = -1;
    bool abortDuringRead = false;
    bool abortShownInstead = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const RunContext& run = w.form().runContext();
        if (run.currentFile != 2 || run.currentBlock < 3)
            return;
        poll.stop();
        blockAtAbort = run.currentBlock;
        abortDuringRead = w.form().inOperation();
        abortShownInstead = w.visible("abortButton") && !w.visible("checkButton");
        w.click("abortButton");
    });
    poll.start();
    w.check();
    poll.stop();

    const std::vector<Row> listed = w.rows("fileList");
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_EQ(listed[1][1], "D:\\slow\\slow.bin");
    ASSERT_GE(blockAtAbort, 3) << "the abort never fired";
    EXPECT_TRUE(abortShownInstead);
    // An abort during a block's read ends the file after that block; one between two blocks lets
    // exactly one more be read. (The run moves on while the window looks: either may be seen.)
    EXPECT_EQ(w.form().runContext().currentFile, 2);
    EXPECT_GE(w.form().runContext().currentBlock, blockAtAbort);
    EXPECT_LE(w.form().runContext().currentBlock, blockAtAbort + (abortDuringRead ? 0 : 1) + 1);
    EXPECT_THAT(w.rows("checkedList"), ElementsAre(Row{"1", "D:\\a.txt", ""}));
    EXPECT_THAT(w.rows("errorList"), IsEmpty());
    EXPECT_THAT(w.messages(), ElementsAre(Message{"中断しました", "Velloran"}));
    EXPECT_TRUE(w.visible("checkButton"));
    EXPECT_FALSE(w.visible("abortButton"));
}

TEST_F(DiscCheckTest, TheWindowKeepsRunningEventsDuringSlowReads)
{
    const std::uint64_t blocks = 6;
    m_source.file("slow.bin", blocks * 512);
    CheckWindow& w = openDisc("delay 60");

    // Ticks seen while the program waits for a read: were the reads made on the window's thread,
    // the event loop would run only between them.
    int ticksDuringRead = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (w.form().inOperation())
            ++ticksDuringRead;
    });
    ticker.start();
    w.check();
    ticker.stop();

    EXPECT_GT(ticksDuringRead, 0);
    const std::vector<Row> listed = w.rows("fileList");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0][1], "D:\\slow.bin");
    EXPECT_EQ(listed[0][2], withCommas(blocks * 512));
    EXPECT_EQ(w.rows("checkedList"), everyFileChecked(listed));
    EXPECT_THAT(w.rows("errorList"), IsEmpty());
    EXPECT_EQ(w.otherErrorsBox(), "");
    EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
}

// The command line over the same disc as the window.

// A report's text back to its bytes ("%XX"); written here so the tests do not trust the
// program's own helper.
std::string unescaped(const QJsonValue& value)
{
    const std::string text = value.toString().toStdString();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

QJsonObject readReport(const fs::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Drive-letter paths of the window (D:) and of the command line (whatever letter the mount
// got there) agree from the root on.
std::string belowRoot(const std::string& path) { return path.size() > 3 ? path.substr(3) : ""; }

// What the window shows after its check, against the report the command line wrote.
void expectSameAsWindow(CheckWindow& w, const QJsonObject& report)
{
    const std::vector<Row> listed = w.rows("fileList");
    const QJsonArray files = report["files"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(files.size()), listed.size());
    std::vector<Row> checked;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QJsonObject file = files[i].toObject();
        const Row& row = listed[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::to_string(file["number"].toInteger()), row[0]);
        EXPECT_EQ(belowRoot(unescaped(file["path"])), belowRoot(row[1]));
        EXPECT_EQ(withCommas(static_cast<std::uint64_t>(file["size"].toInteger())), row[2]);
        if (file["result"].toString() != QStringLiteral("not_reached"))
            checked.push_back({withCommas(static_cast<std::uint64_t>(i + 1)), row[1], ""});
    }
    EXPECT_EQ(w.rows("checkedList"), checked);
    std::vector<Row> errors;
    for (const QJsonValue value : report["errors"].toArray()) {
        const QJsonObject error = value.toObject();
        errors.push_back({std::to_string(error["number"].toInteger()),
                          "D:\\" + belowRoot(unescaped(error["path"])),
                          unescaped(error["message"])});
    }
    EXPECT_EQ(w.rows("errorList"), errors);
    // The listing's lines name folders with the drive letter of each side.
    const std::string root = unescaped(report["drive"].toObject()["root"]);
    std::string reported;
    for (const QJsonValue value : report["other_errors"].toArray()) {
        std::string line = unescaped(value.toObject()["message"]);
        for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
            line.replace(at, root.size(), "D:\\");
        reported += line + "\n";
    }
    // A folder that cannot be listed has a line per pass in the box, and one in the report.
    std::string box;
    std::string previous;
    std::istringstream boxLines(w.otherErrorsBox());
    for (std::string line; std::getline(boxLines, line); previous = line)
        if (line != previous)
            box += line + "\n";
    EXPECT_EQ(box, reported);
    EXPECT_EQ(report["counts"].toObject()["errors"].toInteger(),
              static_cast<qint64>(errors.size()));
}

std::vector<std::string> checkCommand(const fs::path& mountPoint, const fs::path& report)
{
    return {VELLORAN_PROGRAM, "--check", mountPoint.string(), "--report", report.string()};
}

QJsonObject DiscCheckTest::checkedBothWays(CheckWindow& w, int exitCode, std::string& output)
{
    w.check();
    const fs::path report = m_tmp / "report.json";
    const CommandResult result = runCommand(checkCommand(discRoot(), report));
    output = result.output;
    EXPECT_EQ(result.exitCode, exitCode) << result.output;
    QJsonObject json = readReport(report);
    expectSameAsWindow(w, json);
    return json;
}

TEST_F(DiscCheckTest, TheCommandLineReportsACleanDiscAsTheWindowShowsIt)
{
    m_source.addVariety();
    m_source.file(kBigFile, 5 * 1024 * 1024 + 123);
    std::string output;
    const QJsonObject json = checkedBothWays(openDisc(), 0, output);
    EXPECT_EQ(json["end"].toString(), QStringLiteral("normal"));
    EXPECT_EQ(json["drive"].toObject()["label"].toString().toStdString(), kLabel);
    EXPECT_EQ(json["drive"].toObject()["mount_point"].toString().toStdString(),
              discRoot().string());
    EXPECT_EQ(json["block_size"].toInteger(), 512);
    // The closing message, as the window shows it, on standard error.
    EXPECT_NE(output.find("正常に終了しました"), std::string::npos) << output;

    // A report into a pipe (or /dev/null) goes into it, and leaves it a pipe.
    const fs::path pipe = m_tmp / "report.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = readFile(pipe); });
    const CommandResult result = runCommand(checkCommand(discRoot(), pipe));
    // Should the program never open the pipe, this lets the reader go.
    if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
        ::close(fd);
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
    EXPECT_TRUE(piped.starts_with("\xEF\xBB\xBFprogram\tVelloran\n")) << piped.substr(0, 40);
    EXPECT_FALSE(fs::exists(m_tmp / "report.pipe.part"));
}

TEST_F(DiscCheckTest, TheCommandLineReportsFaultsAsTheWindowShowsThem)
{
    std::string output;
    const QJsonObject json = checkedBothWays(openFaultyDisc(), 1, output);
    EXPECT_EQ(json["end"].toString(), QStringLiteral("errors"));
    std::vector<std::string> results;
    for (const QJsonValue value : json["files"].toArray())
        if (value.toObject()["result"].toString() != QStringLiteral("ok"))
            results.push_back(belowRoot(unescaped(value.toObject()["path"])) + " " +
                              value.toObject()["result"].toString().toStdString() + " " +
                              std::to_string(value.toObject()["code"].toInt()));
    EXPECT_THAT(results, UnorderedElementsAre("with space\\file name 2.txt open_error 13",
                                              "readme.txt read_error 5",
                                              "大きい ファイル\\several MiB.bin read_error 5",
                                              "日本語フォルダ\\資料 ファイル.txt read_error 5"));
    // The same as TSV, by the file's extension.
    const fs::path tsv = m_tmp / "faulty.tsv";
    EXPECT_EQ(runCommand(checkCommand(discRoot(), tsv)).exitCode, 1);
    EXPECT_TRUE(readFile(tsv).starts_with("\xEF\xBB\xBFprogram\tVelloran\n"));
}

TEST_F(DiscCheckTest, TheCommandLineRescuesTheSameTreeAsTheWindow)
{
    CheckWindow& w = openFaultyDisc();
    const fs::path byWindow = m_tmp / "by window";
    const fs::path byCommand = m_tmp / "by command";
    fs::create_directory(byWindow);
    fs::create_directory(byCommand);
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(byWindow);
    w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(byWindow));
    w.check();

    std::vector<std::string> command = checkCommand(discRoot(), m_tmp / "rescue.json");
    command.insert(command.end(), {"--rescue", byCommand.string()});
    const CommandResult result = runCommand(command);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_THAT(treeDifferences(byWindow, byCommand), IsEmpty());
    EXPECT_FALSE(fs::is_empty(byCommand));
    const QJsonObject json = readReport(m_tmp / "rescue.json");
    EXPECT_TRUE(json["rescue_mode"].toBool());
    EXPECT_EQ(unescaped(json["rescue_folder"]), onDriveC(byCommand));

    // The rescue dialog's rule: a folder that holds only this disc's earlier rescue is let in
    // again; one that also holds a file of someone else's is refused before anything is read.
    const CommandResult again = runCommand(command);
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_EQ(again.output.find("空のフォルダを指定してください"), std::string::npos)
        << again.output;
    EXPECT_THAT(treeDifferences(byWindow, byCommand), IsEmpty());
    writeFile(byCommand / "mine.txt", "the user's");
    const CommandResult refused = runCommand(command);
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("空のフォルダを指定してください"), std::string::npos)
        << refused.output;
    // The refusal names what is in the way: here the user's file, or a report the user had
    // written into the folder by an earlier run (it is not a file of the rescue's own).
    EXPECT_NE(refused.output.find(": this file is not of an earlier rescue: mine.txt\n"),
              std::string::npos)
        << refused.output;
    fs::remove(byCommand / "mine.txt");
    std::vector<std::string> reportInside = checkCommand(discRoot(), byCommand / "report.tsv");
    reportInside.insert(reportInside.end(), {"--rescue", byCommand.string()});
    EXPECT_EQ(runCommand(reportInside).exitCode, 1);
    const CommandResult named = runCommand(command);
    EXPECT_EQ(named.exitCode, 2) << named.output;
    EXPECT_NE(named.output.find(": this file is not of an earlier rescue: report.tsv\n"),
              std::string::npos)
        << named.output;
}

// How soon it ends is the benchmark's stuck_read_abort_ms; here, that it ends while the read is
// still held.
TEST_F(DiscCheckTest, CtrlCDuringAHeldReadEndsWithAReportMarkedAborted)
{
    m_source.file("first.txt", 100);
    m_source.file("slow/slow.bin", 64 * 1024);
    // Each read of the slow file is held for ten minutes, far past any wait of this test; the
    // log gets a line for each read as it is answered.
    const fs::path log = m_tmp / "reads.log";
    openDisc("slow slow/slow.bin 600000\nlog " + log.string() + "\n");
    const fs::path report = m_tmp / "aborted.json";
    ChildProcess program(checkCommand(discRoot(), report), m_tmp / "output.txt");

    // Well into the slow file: the wait is told on standard error once the read has been held
    // for 2 s, and Ctrl+C must not wait for the read.
    const std::string waiting = "velloran: waiting 2 s for the drive: slow.bin at byte 0\n";
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         readFile(m_tmp / "output.txt").find(waiting) == std::string::npos &&
         std::chrono::steady_clock::now() < until && !program.poll();)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(readFile(m_tmp / "output.txt").find(waiting), std::string::npos)
        << readFile(m_tmp / "output.txt");
    ASSERT_FALSE(program.poll()) << readFile(m_tmp / "output.txt");
    program.signal(SIGINT);
    const std::optional<int> exitCode = program.waitFor(std::chrono::seconds(60));

    ASSERT_TRUE(exitCode.has_value()) << "still waiting for the held read";
    EXPECT_EQ(*exitCode, 1) << readFile(m_tmp / "output.txt");
    // No read of the slow file was answered: the program ended while the medium held it.
    std::istringstream reads(fs::exists(log) ? readFile(log) : std::string());
    for (std::string line; std::getline(reads, line);)
        EXPECT_FALSE(line.starts_with("slow/slow.bin ") && line.ends_with(" ok")) << line;
    const QJsonObject json = readReport(report);
    EXPECT_EQ(json["end"].toString(), QStringLiteral("aborted"));
    const QJsonArray files = json["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject()["result"].toString(), QStringLiteral("ok"));
    EXPECT_EQ(files[1].toObject()["result"].toString(), QStringLiteral("not_reached"));
}

TEST(CommandLine, BadUsageAndUnknownDrivesExitWithTwo)
{
    const TempDir tmp;
    const fs::path full = tmp / "full";
    TreeBuilder(full).file("a.txt", 1);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{VELLORAN_PROGRAM, "--check"}, "--check needs a drive"},
        {{VELLORAN_PROGRAM, "--check", "D:", "--block-size", "0"}, "--block-size takes"},
        // Letters start at D: for discs, and C: is the file system's root: B: is never a disc.
        {{VELLORAN_PROGRAM, "--check", "B:"}, "B:\\ is not an optical drive"},
        {{VELLORAN_PROGRAM, "--check", tmp.path().string()}, "not a mount point"},
        {{VELLORAN_PROGRAM, "--check", "D:", "--rescue", full.string()},
         "空のフォルダを指定してください"},
        {{VELLORAN_PROGRAM, "--check", "D:", "--rescue", (tmp / "missing").string()},
         "退避先フォルダを開けません"},
    };
    for (const auto& [command, message] : cases) {
        const CommandResult result = runCommand(command);
        EXPECT_EQ(result.exitCode, 2) << describeCommand(command) << "\n" << result.output;
        EXPECT_NE(result.output.find(message), std::string::npos)
            << describeCommand(command) << "\n"
            << result.output;
    }
    const CommandResult help = runCommand({VELLORAN_PROGRAM, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--check DRIVE..."), std::string::npos);
    const CommandResult version = runCommand({VELLORAN_PROGRAM, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.starts_with("Velloran ")) << version.output;
    EXPECT_NE(version.output.find("\nLicense GPLv3+: GNU GPL version 3 or later "
                                  "<https://gnu.org/licenses/gpl.html>.\n"),
              std::string::npos)
        << version.output;
}

}  // namespace
}  // namespace velloran::test
