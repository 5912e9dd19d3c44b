#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

#include "CheckWindow.h"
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

std::string listingFailure(int code, const std::string& folder)
{
    return std::to_string(code) + " ファイルリスト作成中に、フォルダ " + folder + "  の次の" +
           "ファイルの取得エラーが発生しました。リードチェックできないファイルが存在するかもしれません";
}

// Every mount a test makes lives below m_tmp, so what is left there afterwards is a leak.
class DiscCheckTest : public ::testing::Test {
protected:
    void SetUp() override { VELLORAN_REQUIRE_FUSE(); }

    void TearDown() override
    {
        // The window's services hold files open on the mounts: they go first.
        m_window.reset();
        m_fault.reset();
        m_disc.reset();
        for (const MountEntry& e : mountsUnder(m_tmp.path()))
            ADD_FAILURE() << "left mounted: " << e.mountPoint << " (" << e.fsType << ")";
    }

    // Burns m_source to an ISO, mounts it, puts faultfs with `plan` on top when given, and opens
    // the main window with the top mount as the one optical drive.
    CheckWindow& openDisc(std::optional<std::string> plan = std::nullopt)
    {
        m_disc = std::make_unique<DiscImage>(m_source.root(), kLabel, m_tmp.path());
        fs::path top = m_disc->mountPoint();
        std::string fsType = "fuse.fuseiso";
        if (plan) {
            FaultMountOptions options;
            options.workParent = m_tmp.path();
            m_fault = std::make_unique<FaultMount>(m_disc->mountPoint(), *plan, options);
            top = m_fault->mountPoint();
            fsType = "fuse.faultfs";
        }
        m_window = std::make_unique<CheckWindow>(top, m_disc->imageFile(), fsType);
        return *m_window;
    }

    const fs::path& discRoot() const
    {
        return m_fault ? m_fault->mountPoint() : m_disc->mountPoint();
    }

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

    TempDir m_tmp;
    TreeBuilder m_source{m_tmp / "source"};
    std::unique_ptr<DiscImage> m_disc;
    std::unique_ptr<FaultMount> m_fault;
    std::unique_ptr<CheckWindow> m_window;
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
    CheckWindow& w = openFaultyDisc();
    const fs::path save = m_tmp / "save";
    fs::create_directory(save);
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(save);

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
    EXPECT_THAT(treeDifferences(expected, save), IsEmpty());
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

    // Clicks the real abort button a few blocks into the slow file: from a yield, or from the
    // events run during a read should the reads have become slow enough to go to the worker.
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
        abortDuringRead = w.files().operationInFlight();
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
    // An abort during a block's yield lets exactly one more block be read, then the file ends;
    // one during a block's read ends the file after that block.
    EXPECT_EQ(w.form().runContext().currentFile, 2);
    EXPECT_EQ(w.form().runContext().currentBlock, blockAtAbort + (abortDuringRead ? 0 : 1));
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

    // Ticks seen while the program waits for a read: without the worker the event loop would
    // run only between reads.
    int ticksDuringRead = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (w.files().operationInFlight())
            ++ticksDuringRead;
    });
    ticker.start();
    w.check();
    ticker.stop();

    EXPECT_GT(ticksDuringRead, 0);
    EXPECT_TRUE(w.files().slowMode());
    const std::vector<Row> listed = w.rows("fileList");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0][1], "D:\\slow.bin");
    EXPECT_EQ(listed[0][2], withCommas(blocks * 512));
    EXPECT_EQ(w.rows("checkedList"), everyFileChecked(listed));
    EXPECT_THAT(w.rows("errorList"), IsEmpty());
    EXPECT_EQ(w.otherErrorsBox(), "");
    EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
}

}  // namespace
}  // namespace velloran::test
