/*
 * These tests drive the main form's check run against a fake application with one optical drive D.
 * They pin down what the run reads, shows and reports. Each test adds files to the fake file
 * services, calls start and then startCheck, and compares the recorded reads, log entries, list
 * rows, captions and bar histories with fixed expectations. Some tests hook the checkpoint, whose
 * yields are numbered in call order, or beforeOp, which runs before each file operation, to change
 * settings, close the window or request an abort in mid-run. Tests that need a fresh drive per
 * case build their own FakeApp in a loop instead of using the fixture's.
 */
#include <gtest/gtest.h>

#include "RunTexts.h"
#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

// The shared fixture gives every test a D drive before it starts; run() calls start before
// startCheck, the same order the looped tests follow by hand.
struct Check : ::testing::Test {
    FakeApp app;
    void SetUp() override { app.files.addDrive('D', DriveType::Optical, true, "DISC"); }
    void run()
    {
        app.form.start();
        app.form.startCheck();
    }
    std::vector<std::string> messages() const { return messageTexts(app.messages); }
    // Formats each error row as number|path|text, reading rows from 1 to match the list's cell
    // indexing.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (int r = 1; r <= app.errorList.rowCount(); ++r)
            out.push_back(app.errorList.cell(r, 1) + "|" + app.errorList.cell(r, 2) + "|" +
                          app.errorList.cell(r, 3));
        return out;
    }
};

}  // namespace

// With 512-byte blocks a 1024-byte file takes two full reads and a 1000-byte file takes 512 then
// 488 at offset 512. A 100-byte file takes one short read and the empty file takes none. All four
// still get a checkedList row, the last one numbered 4.
TEST_F(Check, ReadsEachFileInBlocksAtIncreasingOffsets)
{
    app.files.addFile("D:\\k1024", 1024);
    app.files.addFile("D:\\k1000", 1000);
    app.files.addFile("D:\\k100", 100);
    app.files.addFile("D:\\k0", 0);
    run();
    EXPECT_EQ(app.files.reads(),
              (std::vector<std::string>{"read D:\\k1024 0 512", "read D:\\k1024 512 512",
                                        "read D:\\k1000 0 512", "read D:\\k1000 512 488",
                                        "read D:\\k100 0 100"}));
    // The empty file is opened and closed but not read.
    EXPECT_EQ(app.log.matching("open D:\\k0").size(), 1u);
    EXPECT_EQ(app.checkedList.rowCount(), 4);
    EXPECT_EQ(app.checkedList.cell(4, 1), "4");
    EXPECT_EQ(app.checkedList.cell(4, 2), "D:\\k0");
    EXPECT_FALSE(app.files.isOpen());
    EXPECT_EQ(messages(), (std::vector<std::string>{"正常に終了しました"}));
}

TEST_F(Check, FileProgressBarShowsBlocksDoneAndReturnsToZero)
{
    struct Case {
        std::int64_t size;
        std::vector<double> values;  // within the file's turn
    };
    // Each read sets the bar to blocks done × 100 / (size / 512 + 1). For 1024 bytes that gives 0,
    // then 100/3 over its two reads. For 1000 bytes it gives 0 then 50, for 100 bytes just 0, and
    // the empty file, which is never read, adds nothing before the two resets.
    const Case cases[] = {{1024, {0, 100.0 / 3}}, {1000, {0, 50}}, {100, {0}}, {0, {}}};
    for (const auto& c : cases) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFile("D:\\f", c.size);
        app.form.start();
        app.form.startCheck();
        std::vector<double> expected = c.values;
        expected.push_back(0);  // the end of the turn
        expected.push_back(0);  // the end of the run
        ASSERT_EQ(app.fileProgressBar.history.size(), expected.size()) << c.size;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(app.fileProgressBar.history[i], expected[i]) << c.size;
    }
}

TEST_F(Check, CountersAndBarsPerFile)
{
    app.files.addFile("D:\\a", 1024);
    app.files.addFile("D:\\b", 3072);
    std::vector<std::string> fileCounts, byteCounts;
    // This runs at every yield. The abort button appears only after listing, so samples taken
    // during listing are skipped and the first kept sample is the state before any file is read.
    app.checkpoint.every = [&](int) {
        if (!app.abortButton.visible)
            return;  // still listing
        fileCounts.push_back(app.fileCountLabel.caption);
        byteCounts.push_back(app.byteCountLabel.caption);
    };
    run();
    // Before the first file, then after each.
    EXPECT_EQ(fileCounts.front(), "ファイル数:     0/2");
    EXPECT_EQ(byteCounts.front(), "ファイルサイズ: 0/4,096");
    EXPECT_EQ(app.fileCountLabel.caption, "ファイル数:     2/2");
    EXPECT_EQ(app.byteCountLabel.caption, "ファイルサイズ: 4,096/4,096");
    EXPECT_NE(std::find(fileCounts.begin(), fileCounts.end(), "ファイル数:     1/2"),
              fileCounts.end());
    EXPECT_NE(std::find(byteCounts.begin(), byteCounts.end(), "ファイルサイズ: 1,024/4,096"),
              byteCounts.end());
    // The bars record percentages. After a (1024 of 4096 bytes, 1 of 2 files) filesBar is 50 and
    // bytesBar is 25. After b both are 100, and both drop to 0 when the run ends.
    EXPECT_EQ(app.filesBar.history, (std::vector<double>{0, 50, 100, 0}));
    EXPECT_EQ(app.bytesBar.history, (std::vector<double>{0, 25, 100, 0}));
    // After the run the caption and the selection still name the last file, b, in row 2.
    EXPECT_EQ(app.currentFileLabel.caption, "チェック中のファイル: b");
    EXPECT_EQ(app.fileList.selected, 2);
}

TEST_F(Check, NothingListed)
{
    // With nothing listed the counters show 0/0, the run still ends with the normal-end message,
    // and the buttons are put back.
    run();
    EXPECT_EQ(app.fileCountLabel.caption, "ファイル数:     0/0");
    EXPECT_EQ(app.byteCountLabel.caption, "ファイルサイズ: 0/0");
    EXPECT_EQ(messages(), (std::vector<std::string>{"正常に終了しました"}));
    EXPECT_TRUE(app.checkButton.visible);
    EXPECT_FALSE(app.abortButton.visible);
}

TEST_F(Check, OnlyEmptyFilesFillTheBytesBar)
{
    app.files.addFile("D:\\a", 0);
    app.files.addFile("D:\\b", 0);
    run();
    // A 0-byte total still drives the bytes bar to 100 after each empty file, then to 0 at the
    // end, and no error is raised.
    EXPECT_EQ(app.bytesBar.history, (std::vector<double>{0, 100, 100, 0}));
    EXPECT_TRUE(app.errorList.rows.empty());
}

TEST_F(Check, ButtonsSwapWhileReadingAndBack)
{
    app.files.addFile("D:\\a", 10);
    std::vector<std::pair<bool, bool>> states;
    // The first yield comes during listing, before the swap, so it sees only the check button. The
    // last comes while reading, when only the abort button shows. After the run the original pair
    // is back.
    app.checkpoint.every = [&](int) {
        states.emplace_back(app.checkButton.visible, app.abortButton.visible);
    };
    run();
    // The listing yield, then the reading ones.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), std::make_pair(true, false));
    EXPECT_EQ(states.back(), std::make_pair(false, true));
    EXPECT_TRUE(app.checkButton.visible);
    EXPECT_FALSE(app.abortButton.visible);
}

TEST_F(Check, ReadFailureEndsTheFilesReadingAndIsRecorded)
{
    app.files.addFile("D:\\bad", 4096);
    app.files.addFile("D:\\next", 10);
    // The read covering offset 1100 fails with code 5. That read is the block at 1024, so the
    // error names 1,024 to 1,535 (start plus 511). No further read of bad follows, yet next is
    // still read whole.
    app.files.failRead("D:\\bad", 1100, 1100, 5);
    run();
    EXPECT_EQ(app.files.reads(),
              (std::vector<std::string>{"read D:\\bad 0 512", "read D:\\bad 512 512",
                                        "read D:\\bad 1024 512", "read D:\\next 0 10"}));
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"1|D:\\bad|リードエラー 1,024～1,535の間にエラーあり"}));
    EXPECT_EQ(app.checkedList.rowCount(), 2);
    // errorCount counts failed files; here it is 1 for the one bad file.
    EXPECT_EQ(app.form.runContext().errorCount, 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"1個のファイルにエラーがあります"}));
    // The bytes counter counts the listed size, whatever was read.
    EXPECT_EQ(app.byteCountLabel.caption, "ファイルサイズ: 4,106/4,106");
}

TEST_F(Check, OpenFailures)
{
    app.files.addFile("D:\\a", 100);
    app.files.addFile("D:\\zero", 0);
    app.files.addFile("D:\\ok", 1);
    // Code 13 on a 100-byte file and code 2 on an empty one produce different error texts. An
    // empty file whose open fails is still an error, and both failed files still count as checked,
    // so there are three checkedList rows but only ok is read.
    app.files.failOn(FakeFileServices::Op::Open, "D:\\a", 13);
    app.files.failOn(FakeFileServices::Op::Open, "D:\\zero", 2);
    run();
    EXPECT_EQ(errors(), (std::vector<std::string>{"1|D:\\a|オープンエラー ",
                                                  "2|D:\\zero|その他のエラー (2)"}));
    EXPECT_EQ(app.files.reads(), (std::vector<std::string>{"read D:\\ok 0 1"}));
    EXPECT_EQ(app.checkedList.rowCount(), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"2個のファイルにエラーがあります"}));
}

// The yields of a disc with two files of two blocks each: 1-2 listing, 3 after the button swap,
// then per file: after currentFileLabel, after the row is shown, after the open, after each block,
// after the file bar is reset, after the file is closed.
TEST(CheckAbort, AtEachYieldPoint)
{
    // rows and reads are what the run has completed when an abort is requested at the given yield.
    struct Case {
        int yield;
        const char* where;
        int rows;  // in checkedList
        int reads;
    };
    // An abort at the yield after the open still lets one block be read, and one after a block
    // lets the second be read. From yield 10, after the close, the first file's row exists. In no
    // case is the second file read.
    const Case cases[] = {
        {3, "after the button swap", 0, 0},  {4, "after currentFileLabel", 0, 0},
        {5, "after the row is shown", 0, 0}, {6, "after the open", 0, 1},
        {7, "after a block", 0, 2},          {8, "after the last block", 0, 2},
        {9, "after the bar reset", 0, 2},    {10, "after the file is closed", 1, 2},
        {11, "in the second file", 1, 2},
    };
    for (const auto& c : cases) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFile("D:\\a", 1024);
        app.files.addFile("D:\\b", 1024);
        // at() ties the callback to one numbered yield, so each case aborts at exactly one point
        // of the run.
        app.checkpoint.at(c.yield, [&] { app.form.requestAbort(); });
        app.form.start();
        app.form.startCheck();
        EXPECT_EQ(app.checkedList.rowCount(), c.rows) << c.where;
        EXPECT_EQ(static_cast<int>(app.files.reads().size()), c.reads) << c.where;
        EXPECT_FALSE(app.files.isOpen()) << c.where;
        ASSERT_EQ(app.messages.shown.size(), 1u) << c.where;
        EXPECT_EQ(app.messages.shown[0].first, "中断しました") << c.where;
        EXPECT_EQ(app.filesBar.value, 0) << c.where;
        EXPECT_EQ(app.bytesBar.value, 0) << c.where;
        EXPECT_EQ(app.fileProgressBar.value, 0) << c.where;
        EXPECT_TRUE(app.checkButton.visible) << c.where;
        EXPECT_FALSE(app.abortButton.visible) << c.where;
        // Every case ends in the same state: nothing open, only the abort message, all three bars
        // at 0, buttons swapped back, and the abort flag still set after the run.
        EXPECT_TRUE(app.form.abortRequested()) << c.where;
    }
}

TEST_F(Check, AbortWinsOverErrorsAndTheNextRunStartsAfresh)
{
    app.files.addFile("D:\\a", 1024);
    app.files.addFile("D:\\b", 1024);
    app.files.failOn(FakeFileServices::Op::Open, "D:\\a", 5);
    app.form.start();
    int aborts = 0;
    // This requests the abort once, at the first yield after a's open failure has been listed. The
    // abort message then replaces the error-count message the failure alone would give.
    app.checkpoint.every = [&](int) {
        if (!app.errorList.rows.empty() && aborts++ == 0)
            app.form.requestAbort();
    };
    app.form.startCheck();
    EXPECT_EQ(messages(), (std::vector<std::string>{"中断しました"}));

    // A second startCheck on the same app must clear the abort flag and the lists. It checks both
    // files again and shows a's one error with the error-count message.
    app.form.startCheck();
    EXPECT_FALSE(app.form.abortRequested());
    EXPECT_EQ(app.checkedList.rowCount(), 2);
    EXPECT_EQ(app.errorList.rowCount(), 1);
    EXPECT_EQ(messages().back(), "1個のファイルにエラーがあります");
}

TEST_F(Check, ErrorsAreCountedPerFailure)
{
    app.files.addFile("D:\\a", 10);
    app.files.addFile("D:\\b", 10);
    app.files.addFile("D:\\c", 10);
    // Each file's first read fails, giving one error per file, numbered 1 to 3 in errorList.
    for (const char* p : {"D:\\a", "D:\\b", "D:\\c"})
        app.files.failRead(p, 0, 0, 5);
    run();
    EXPECT_EQ(messages(), (std::vector<std::string>{"3個のファイルにエラーがあります"}));
    EXPECT_EQ(app.errorList.cell(3, 1), "3");
}

// checkedList's number goes through the thousands separator; errorList's and the closing
// message's count do not.
TEST_F(Check, ThousandsSeparatorsOnlyWhereTheWindowShowsThem)
{
    // A thousand one-byte files, each failing its only read, reach the four-digit numbers where
    // the separator rule shows.
    for (int i = 1; i <= 1000; ++i) {
        const std::string path = "D:\\f" + std::to_string(i);
        app.files.addFile(path, 1);
        app.files.failRead(path, 0, 0, 5);
    }
    run();
    EXPECT_EQ(app.checkedList.cell(999, 1), "999");
    EXPECT_EQ(app.checkedList.cell(1000, 1), "1,000");
    EXPECT_EQ(app.errorList.cell(1000, 1), "1000");
    EXPECT_EQ(messages(), (std::vector<std::string>{"1000個のファイルにエラーがあります"}));
}

TEST_F(Check, BlockSizeIsTakenOncePerFile)
{
    // The block size is taken when a file's turn starts. The change made during a's second read
    // leaves a at 512 (four reads of 2048 bytes), and b uses 1024 (two reads).
    app.files.addFile("D:\\a", 2048);
    app.files.addFile("D:\\b", 2048);
    app.form.start();
    // Changed while the first file is being read: it applies from the next file on.
    app.files.beforeOp = [&](const std::string& op) {
        if (op == "read D:\\a 512 512")
            app.settings.blockSize = 1024;
    };
    app.form.startCheck();
    EXPECT_EQ(app.files.reads(),
              (std::vector<std::string>{"read D:\\a 0 512", "read D:\\a 512 512",
                                        "read D:\\a 1024 512", "read D:\\a 1536 512",
                                        "read D:\\b 0 1024", "read D:\\b 1024 1024"}));
}

TEST_F(Check, ReadErrorRangeUsesTheFilesBlockSizeAndSixtyFourBits)
{
    // Five gigabytes, so offsets run past the 32-bit range.
    const std::int64_t big = 5LL * 1024 * 1024 * 1024;
    app.files.addFile("D:\\dvd.vob", big);
    // The failure is at 4,294,967,296, which is 64 blocks of 67,108,864 bytes, so it starts a
    // block. The range ends at that offset plus 67,108,863, at 4,362,076,159, beyond 32 bits. The
    // range uses the 64 MiB size taken at the file's start, not the 512 set by the first read.
    app.files.failRead("D:\\dvd.vob", 4294967296LL, 4294967296LL, 5);
    app.form.start();
    app.settings.blockSize = 64 * 1024 * 1024;
    app.files.beforeOp = [&](const std::string& op) {
        if (op.rfind("read", 0) == 0)
            app.settings.blockSize = 512;  // too late for this file
    };
    app.form.startCheck();
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "1|D:\\dvd.vob|リードエラー 4,294,967,296～4,362,076,159の間にエラーあり"}));
}

TEST_F(Check, ClosingTheWindowStopsTheRunWithoutAMessage)
{
    // Closing the window at yield 1, 5 or 7 ends the run without any message box. It leaves no
    // file open and at most one block read, and the rescue dialog's window is closed as well.
    for (const int at : {1, 5, 7}) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFile("D:\\a", 1024);
        app.files.addFile("D:\\b", 1024);
        app.form.start();
        app.checkpoint.at(at, [&] { app.window.close(); });
        app.form.startCheck();
        EXPECT_TRUE(app.messages.shown.empty()) << at;
        EXPECT_FALSE(app.files.isOpen()) << at;
        EXPECT_LE(app.files.reads().size(), 1u) << at;
        EXPECT_FALSE(app.form.isRunning()) << at;
        EXPECT_TRUE(app.dialogs.rescueDialog->window.closed) << at;
    }
}

TEST_F(Check, SecondRunListsTheSameRootAndOnlyItsOwnFiles)
{
    app.files.addFile("D:\\a", 1);
    app.files.addFile("D:\\b", 1);
    run();
    // Replacing the fake services leaves only c on the disc. The second run must drop a and b from
    // the first run and restart its folder queue with the root alone.
    app.files = FakeFileServices(&app.log);
    app.files.addDrive('D', DriveType::Optical);
    app.files.addFile("D:\\c", 1);
    app.form.startCheck();
    const RunState& s = app.form.state();
    ASSERT_EQ(s.listedFiles.size(), 1u);
    EXPECT_EQ(*s.listedFiles[0].path, "D:\\c");
    EXPECT_EQ(s.folderQueue, (std::vector<std::string>{"D:\\"}));
    EXPECT_EQ(s.totalBytes, 1);
    EXPECT_EQ(app.checkedList.rowCount(), 1);
    EXPECT_EQ(app.checkedList.cell(1, 2), "D:\\c");
}

// Every step, yield and poll of a run over one file of two blocks, as the fakes record them.
TEST_F(Check, RunsItsStepsInOrder)
{
    app.files.addFile("D:\\f", 1000);
    app.form.start();
    // Clearing the log after start keeps only startCheck's entries.
    app.log.entries.clear();
    app.form.startCheck();
    // The order is pinned down as a whole. The lists are cleared before listing, and the counters
    // and bars are reset before the button swap. The file's checkedList row and counters come
    // after its bar reset and before its close and the yield that follows it.
    const std::vector<std::string> expected = {
        // Preparation, with the listing in its midst.
        "fileList.clear",
        "errorList.clear",
        "checkedList.clear",
        "otherErrorsBox.setText ",
        "listFolder D:\\",
        "fileSize D:\\f",
        "fileList.addRow",
        "fileList.setCell 1 1 1",
        "fileList.setCell 1 2 D:\\f",
        "fileList.setCell 1 3 1,000",
        "fileList.scrollIntoView 1",
        "Checkpoint.reached 1",
        "fileCountLabel.setCaption ファイル数:     0/1",
        "byteCountLabel.setCaption ファイルサイズ: 0/1,000",
        "filesBar.setValue 0",
        "bytesBar.setValue 0",
        "checkButton.hide",
        "abortButton.show",
        "Checkpoint.reached 2",
        // The file's turn.
        "currentFileLabel.setCaption チェック中のファイル: f",
        "Checkpoint.reached 3",
        "fileList.select 1",
        "fileList.scrollIntoView 1",
        "Checkpoint.reached 4",
        "open D:\\f",
        "Checkpoint.reached 5",
        "read D:\\f 0 512",
        "fileProgressBar.setValue 0",
        "Checkpoint.reached 6",
        "read D:\\f 512 488",
        "fileProgressBar.setValue 50",
        "Checkpoint.reached 7",
        "fileProgressBar.setValue 0",
        "Checkpoint.reached 8",
        "checkedList.addRow",
        "checkedList.setCell 1 1 1",
        "checkedList.setCell 1 2 D:\\f",
        "checkedList.scrollIntoView 1",
        "fileCountLabel.setCaption ファイル数:     1/1",
        "byteCountLabel.setCaption ファイルサイズ: 1,000/1,000",
        "filesBar.setValue 100",
        "bytesBar.setValue 100",
        "close",
        "Checkpoint.reached 9",
        // The end.
        "filesBar.setValue 0",
        "bytesBar.setValue 0",
        "fileProgressBar.setValue 0",
        "checkButton.show",
        "abortButton.hide",
        "MsgBox.show 正常に終了しました",
    };
    EXPECT_EQ(app.log.entries, expected);
}

// A listed path is stored once: the three lists refer to the run's own text.
TEST_F(Check, ListsShowTheStoredPathsWithoutCopies)
{
    app.files.addFile("D:\\docs\\bad", 10);
    app.files.addFile("D:\\docs\\good", 10);
    // bad's read fails, so its path appears in all three lists, while good appears in fileList and
    // checkedList only.
    app.files.failRead("D:\\docs\\bad", 0, 0, 5);
    run();
    const RunState& s = app.form.state();
    ASSERT_EQ(s.listedFiles.size(), 2u);
    ASSERT_EQ(app.errorList.rowCount(), 1);
    for (int k = 1; k <= 2; ++k) {
        const SharedText& stored = s.listedFiles[static_cast<std::size_t>(k - 1)].path;
        ASSERT_TRUE(stored);
        // sharedCell gives the handle a cell holds, so these checks need the very handle stored in
        // listedFiles, not just equal text.
        EXPECT_EQ(app.fileList.sharedCell(k, 2), stored) << k;
        EXPECT_EQ(app.checkedList.sharedCell(k, 2), stored) << k;
    }
    EXPECT_EQ(app.errorList.sharedCell(1, 2), s.listedFiles[0].path);
    EXPECT_EQ(app.errorList.cell(1, 2), "D:\\docs\\bad");
}
