/*
 * Exercises rescue mode, where a disc check also copies the disc's files into a rescue folder, by
 * driving a fake program and inspecting what its fake file services logged and kept. RescueRun
 * builds a fresh program per test or table case, with a fixed drive C:, an optical drive D: and
 * two empty folders, and then runs one check. RescueChecksums also attaches a fake digest maker,
 * so a run writes a checksum list and a rescue record into the folder. Hooks on checkpoints and on
 * each file operation fire inside the run to request aborts, change settings, close the window or
 * throw to end the run at a chosen moment. trueRowsOf reads the checksum list back and checks each
 * row against the copied bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RunTexts.h"
#include "dialogs/RescueFolderRule.h"
#include "fakes/FakeApp.h"
#include "fakes/FakeDigests.h"
#include "model/RescueRecord.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

using Strings = std::vector<std::string>;
using Op = FakeFileServices::Op;

// Optical drive D: for the disc, the rescue folders C:\save\ and C:\other\ (both empty), rescue
// mode on into C:\save\. The disc's files can be added after start-up: the run lists them.
class RescueRun : public ::testing::Test {
protected:
    // A newly started program; each test, or table case, takes its own.
    FakeApp& fresh()
    {
        // Replacing m_app destroys the previous program, so a table case must call fresh() first
        // and must not reuse a reference from an earlier call.
        m_app = std::make_unique<FakeApp>();
        FakeApp& a = *m_app;
        a.files.addDrive('C', DriveType::Fixed);
        // D: is the drive the check reads; C: holds the rescue folders.
        a.files.addDrive('D', DriveType::Optical);
        a.files.addFolder("C:\\save\\");
        a.files.addFolder("C:\\other\\");
        // Start-up comes before acceptance because, as the next comment says, start-up turns
        // rescue mode off.
        a.form.start();
        // Start-up turns rescue mode off; set it as an accepted dialog would.
        a.acceptRescueFolder("C:\\save\\");
        return a;
    }
    // The whole check runs inside this call: checkpoint and beforeOp hooks fire during it, and the
    // closing message has been shown by the time it returns.
    void run() { m_app->form.startCheck(); }
    // Destination files of the copies made, in order.
    Strings copied() const
    {
        Strings out;
        // copies() yields source and target pairs; only the target is kept, so tests compare where
        // each file landed.
        for (const auto& [source, target] : m_app->files.copies())
            out.push_back(target);
        return out;
    }
    // Log entries matching "createFolder ", kept in log order.
    Strings created() const { return m_app->log.matching("createFolder "); }
    std::string closingMessage() const
    {
        const auto& shown = m_app->messages.shown;
        // Empty when no message box was shown; otherwise the text of the last one, which is the
        // message that ends a run.
        return shown.empty() ? std::string() : shown.back().first;
    }

private:
    // Owns the current program; every helper reads through it, so each helper acts on whichever
    // program fresh() made last.
    std::unique_ptr<FakeApp> m_app;
};

// Rescue needs both the mode and a folder: without either one, nothing is opened, created or
// copied, yet the check still reads and lists every file and ends normally.
TEST_F(RescueRun, NothingIsCreatedOrCopiedWithoutModeOrBase)
{
    struct Case {
        bool mode;
        const char* folder;
    };
    // First case: mode off with a folder. Second case: mode on with an empty folder path.
    const Case cases[] = {{false, "C:\\save\\"}, {true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? "on" : "off") + " \"" + c.folder + "\"");
        FakeApp& app = fresh();
        app.files.addFile("D:\\a.txt", 10);
        app.files.addFile("D:\\docs\\b.txt", 10);
        app.settings.rescueMode = c.mode;
        app.settings.rescueFolder = c.folder;
        run();
        EXPECT_TRUE(app.log.matching("openRescueFolder").empty());
        EXPECT_TRUE(app.log.matching("createFolder").empty());
        EXPECT_TRUE(app.log.matching("copyFile").empty());
        // Two checkedList rows, one per disc file, show that the check itself still ran.
        EXPECT_EQ(app.checkedList.rowCount(), 2);
        EXPECT_EQ(app.errorList.rowCount(), 0);
        EXPECT_EQ(app.otherErrorsBox.value, "");
        EXPECT_EQ(closingMessage(), "正常に終了しました");
    }
}

// Every disc folder, an empty one included, gets a mirror under C:\save\, and each file is copied
// into the mirror of its own folder.
TEST_F(RescueRun, MirrorsTheTreeAndCopiesEachFileIntoItsFolder)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 10);
    app.files.addFile("D:\\docs\\old\\a.dat", 1000);
    app.files.addFile("D:\\docs\\b.txt", 0);  // opened, not read, still copied
    app.files.addFolder("D:\\empty\\");
    run();

    EXPECT_EQ(created(), (Strings{"createFolder C:\\save\\docs\\", "createFolder C:\\save\\empty\\",
                                  "createFolder C:\\save\\docs\\old\\"}));
    EXPECT_TRUE(app.files.exists("C:\\save\\empty\\"));
    // copyFile is logged with the destination folder; copied() below gives the full target names.
    EXPECT_EQ(app.log.matching("copyFile "),
              (Strings{"copyFile D:\\a.txt C:\\save\\", "copyFile D:\\docs\\b.txt C:\\save\\docs\\",
                       "copyFile D:\\docs\\old\\a.dat C:\\save\\docs\\old\\"}));
    EXPECT_EQ(copied(),
              (Strings{"C:\\save\\a.txt", "C:\\save\\docs\\b.txt", "C:\\save\\docs\\old\\a.dat"}));
    // The 1000-byte file arrives with its full size, not cut short at a 512-byte boundary.
    EXPECT_EQ(app.files.fileSize("C:\\save\\docs\\old\\a.dat"), 1000);
    EXPECT_EQ(app.otherErrorsBox.value, "");
    EXPECT_EQ(app.errorList.rowCount(), 0);
    EXPECT_EQ(closingMessage(), "正常に終了しました");
}

// The copy comes after the file's checkedList row and before its counters and its close.
TEST_F(RescueRun, CopiesWhileTheFileIsStillOpenAfterItsRow)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 10);
    run();
    // Walks the log from the open of D:\a.txt to the first close after it, keeping only the kinds
    // of entry whose order is checked and skipping all others.
    Strings turn;
    bool inTurn = false;
    for (const auto& e : app.log.entries) {
        if (e == "open D:\\a.txt")
            inTurn = true;
        if (!inTurn)
            continue;
        // rfind(prefix, 0) == 0 is a starts-with test.
        if (e.rfind("checkedList.", 0) == 0 || e.rfind("copyFile", 0) == 0 ||
            e.rfind("fileCountLabel.", 0) == 0 || e == "close")
            turn.push_back(e);
        if (e == "close")
            break;
    }
    // Row 1 gets its number in column 1 and its path in column 2, and is scrolled into view. The
    // copy follows, and only then does the counter show 1/1.
    EXPECT_EQ(turn, (Strings{"checkedList.addRow", "checkedList.setCell 1 1 1",
                             "checkedList.setCell 1 2 D:\\a.txt", "checkedList.scrollIntoView 1",
                             "copyFile D:\\a.txt C:\\save\\",
                             "fileCountLabel.setCaption ファイル数:     1/1", "close"}));
}

// A file that fails to open, or whose read fails, gets one error row and no copy. The files before
// and after it are still copied.
TEST_F(RescueRun, FileThatFailedToOpenOrReadIsNotCopied)
{
    struct Case {
        const char* name;
        std::function<void(FakeFileServices&)> fail;
        const char* row;
    };
    const Case cases[] = {
        {"open", [](FakeFileServices& f) { f.failOn(Op::Open, "D:\\b.txt", 5); },
         "オープンエラー "},
        {"read", [](FakeFileServices& f) { f.failRead("D:\\b.txt", 600, 600, 23); },
         "リードエラー 512～1,023の間にエラーあり"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp& app = fresh();
        app.files.addFile("D:\\a.txt", 1000);
        app.files.addFile("D:\\b.txt", 1000);
        app.files.addFile("D:\\c.txt", 10);
        c.fail(app.files);
        run();

        // ASSERT ends the case before rows[0] is read if no row exists.
        ASSERT_EQ(app.errorList.rowCount(), 1);
        EXPECT_EQ(app.errorList.rows[0], (std::array<std::string, 3>{"1", "D:\\b.txt", c.row}));
        EXPECT_EQ(app.log.matching("copyFile "),
                  (Strings{"copyFile D:\\a.txt C:\\save\\", "copyFile D:\\c.txt C:\\save\\"}));
        EXPECT_FALSE(app.files.exists("C:\\save\\b.txt"));
        // The failed file still has its checkedList row, and the check goes on to c.txt.
        EXPECT_EQ(columnTexts(app.checkedList, 2),
                  (Strings{"D:\\a.txt", "D:\\b.txt", "D:\\c.txt"}));
        // The closing message counts the files with errors, here one.
        EXPECT_EQ(closingMessage(), "1個のファイルにエラーがあります");
    }
}

// A failed copy is recorded as an other error in whatever phase the file's read left.
TEST_F(RescueRun, FailedCopyIsAnOtherErrorOfTheFile)
{
    struct Case {
        std::int64_t size;
        Phase phase;
    };
    const Case cases[] = {
        {0, Phase::Opened},         // empty file: never read
        {512, Phase::BeforeBlock},  // whole blocks only
        {700, Phase::AfterBlock},   // ends with a short block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FakeApp& app = fresh();
        app.files.addFile("D:\\a.txt", 10);
        app.files.addFile("D:\\b.bin", c.size);
        app.files.addFile("D:\\c.txt", 10);
        // Every copy of b.bin fails with code 5, which the error row shows as "(5)".
        app.files.failOn(Op::CopyFile, "D:\\b.bin", 5);
        Phase atCopy = Phase::Idle;
        // beforeOp fires just before each fake file operation, so the phase it captures is the one
        // in force while the copy runs.
        app.files.beforeOp = [&](const std::string& op) {
            if (op.rfind("copyFile D:\\b.bin", 0) == 0)
                atCopy = app.form.runContext().phase;
        };
        run();

        EXPECT_EQ(atCopy, c.phase);
        ASSERT_EQ(app.errorList.rowCount(), 1);
        EXPECT_EQ(app.errorList.rows[0],
                  (std::array<std::string, 3>{"1", "D:\\b.bin", "その他のエラー (5)"}));
        EXPECT_EQ(columnTexts(app.checkedList, 2),
                  (Strings{"D:\\a.txt", "D:\\b.bin", "D:\\c.txt"}));
        // The failed copy leaves no target file, and the file after it is still copied.
        EXPECT_FALSE(app.files.exists("C:\\save\\b.bin"));
        EXPECT_TRUE(app.files.exists("C:\\save\\c.txt"));
        EXPECT_EQ(closingMessage(), "1個のファイルにエラーがあります");
    }
}

TEST_F(RescueRun, AbortDuringAFileKeepsOnlyTheEarlierCopies)
{
    // Abort points within the second file's turn: before its open, after it, between blocks.
    for (const Phase phase : {Phase::Opening, Phase::Opened, Phase::AfterBlock}) {
        SCOPED_TRACE(static_cast<int>(phase));
        FakeApp& app = fresh();
        app.files.addFile("D:\\a.txt", 10);
        app.files.addFile("D:\\b.txt", 2048);
        app.files.addFile("D:\\c.txt", 10);
        // The abort is requested only at the second file's chosen phase, so a.txt has already been
        // copied.
        app.checkpoint.every = [&](int) {
            const RunContext& ctx = app.form.runContext();
            if (ctx.currentFile == 2 && ctx.phase == phase)
                app.form.requestAbort();
        };
        run();

        // Even when the abort comes after b.txt was opened or partly read, b.txt is not copied.
        EXPECT_EQ(app.log.matching("copyFile "), (Strings{"copyFile D:\\a.txt C:\\save\\"}));
        EXPECT_TRUE(app.log.matching("open D:\\c.txt").empty());
        // At none of the three points does b.txt get a checkedList row.
        EXPECT_EQ(columnTexts(app.checkedList, 2), (Strings{"D:\\a.txt"}));
        // The abort leaves no disc file open.
        EXPECT_FALSE(app.files.isOpen());
        EXPECT_EQ(closingMessage(), "中断しました");
    }
}

// An abort requested in one run must not carry over into the next.
TEST_F(RescueRun, ARunAfterAnAbortedOneStartsWithNoAbortPending)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 10);
    app.files.addFile("D:\\docs\\b.txt", 10);
    // The abort is requested at every checkpoint during file 1, so the first run stops at a.txt.
    app.checkpoint.every = [&](int) {
        if (app.form.runContext().currentFile == 1)
            app.form.requestAbort();
    };
    run();
    ASSERT_EQ(closingMessage(), "中断しました");

    // The rescue folder is opened, and everything after it done, as by a run never aborted.
    app.checkpoint.every = nullptr;
    std::vector<bool> abortPending;
    app.files.beforeOp = [&](const std::string& op) {
        if (op.rfind("openRescueFolder", 0) == 0 || op.rfind("createFolder", 0) == 0 ||
            op.rfind("copyFile", 0) == 0)
            abortPending.push_back(app.form.abortRequested());
    };
    run();
    EXPECT_EQ(abortPending, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(closingMessage(), "正常に終了しました");
}

// A mirror folder that fails while an abort is pending still gets a line in the other-errors box.
TEST_F(RescueRun, AnAbortDuringTheListingLeavesAFailedMirroredFolderAnOrdinaryLine)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\docs\\b.txt", 10);
    run();
    ASSERT_EQ(closingMessage(), "正常に終了しました");

    // The second run meets the mirrored folder already there while an abort is pending.
    bool aborted = false;
    app.checkpoint.every = [&](int) {
        // std::exchange returns the old value, so only the first checkpoint requests the abort.
        if (!std::exchange(aborted, true))
            app.form.requestAbort();
    };
    run();
    EXPECT_EQ(app.log.matching("createFolder ").size(), 2u);
    // The line carries the listing-phase wording, marking it as a failure of the listing.
    EXPECT_NE(app.otherErrorsBox.value.find("ファイルリスト作成中"), std::string::npos);
    EXPECT_EQ(closingMessage(), "中断しました");
}

// Mirror folders left by a first run are each reported, once per folder, while every copy is made
// again over the old one.
TEST_F(RescueRun, SecondRunReportsEachExistingFolderAndReplacesTheCopies)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 22);
    app.files.addFile("D:\\docs\\b.txt", 20);
    app.files.addFile("D:\\docs\\old\\c.txt", 21);
    run();
    ASSERT_EQ(app.otherErrorsBox.value, "");
    ASSERT_EQ(copied().size(), 3u);

    // The same disc names with other sizes (the same in all: the same disc) show which copy is
    // in place.
    app.files.addFile("D:\\a.txt", 20);
    app.files.addFile("D:\\docs\\b.txt", 21);
    app.files.addFile("D:\\docs\\old\\c.txt", 22);
    run();

    EXPECT_EQ(app.otherErrorsBox.value,
              listingLine(17, "D:\\", "docs") + listingLine(17, "D:\\docs\\", "old"));
    EXPECT_EQ(columnTexts(app.fileList, 2),
              (Strings{"D:\\a.txt", "D:\\docs\\b.txt", "D:\\docs\\old\\c.txt"}));
    // Six copies over both runs; sizes 20, 21 and 22 show that the second run's copies replaced
    // the first.
    EXPECT_EQ(copied().size(), 6u);
    EXPECT_EQ(app.files.fileSize("C:\\save\\a.txt"), 20);
    EXPECT_EQ(app.files.fileSize("C:\\save\\docs\\b.txt"), 21);
    EXPECT_EQ(app.files.fileSize("C:\\save\\docs\\old\\c.txt"), 22);
    EXPECT_EQ(app.errorList.rowCount(), 0);
    EXPECT_EQ(closingMessage(), "正常に終了しました");
}

TEST_F(RescueRun, FailedMirroredFolderIsALineAndTheListingGoesOn)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\docs\\a.txt", 10);
    app.files.addFile("D:\\pics\\b.txt", 10);
    app.files.failOn(Op::CreateFolder, "C:\\save\\docs\\", 13);
    run();

    EXPECT_EQ(app.otherErrorsBox.value, listingLine(13, "D:\\", "docs"));
    EXPECT_EQ(created(),
              (Strings{"createFolder C:\\save\\docs\\", "createFolder C:\\save\\pics\\"}));
    // fileList still lists both files.
    EXPECT_EQ(columnTexts(app.fileList, 2), (Strings{"D:\\docs\\a.txt", "D:\\pics\\b.txt"}));
    // The file whose mirrored folder is missing fails to copy; the other one is copied.
    EXPECT_EQ(copied(), (Strings{"C:\\save\\pics\\b.txt"}));
    ASSERT_EQ(app.errorList.rowCount(), 1);
    EXPECT_EQ(app.errorList.cell(1, 2), "D:\\docs\\a.txt");
    // Only the prefix is checked, because the code comes from the copy into the missing folder.
    EXPECT_EQ(app.errorList.cell(1, 3).rfind("その他のエラー (", 0), 0u);
    EXPECT_EQ(closingMessage(), "1個のファイルにエラーがあります");
}

// Both steps read the settings at each use: a change at a yield applies to what comes after.
// Another folder is written into only once it was accepted with its own identity.
TEST_F(RescueRun, SettingChangedDuringTheRunAppliesToLaterFiles)
{
    struct Case {
        const char* name;
        bool startMode;
        std::function<void(FakeApp&)> change;
        Strings copies;
        Strings errors;  // the error rows' files
        Strings opened;  // the rescue folders opened, in order
    };
    // The log entries expected for opening each folder.
    const std::string save = "openRescueFolder C:\\save\\";
    const std::string other = "openRescueFolder C:\\other\\";
    // Each change happens before the second file opens. Turning the mode off keeps only a.txt's
    // copy, and turning it on copies b and c. Setting a path that was never accepted opens it but
    // gives b and c error rows. An empty path stops copying without errors.
    const Case cases[] = {
        {"mode off",
         true,
         [](FakeApp& a) { a.settings.rescueMode = false; },
         {"C:\\save\\a.txt"},
         {},
         {save}},
        {"mode on",
         false,
         [](FakeApp& a) { a.settings.rescueMode = true; },
         {"C:\\save\\b.txt", "C:\\save\\c.txt"},
         {},
         {save}},
        {"other folder accepted",
         true,
         [](FakeApp& a) { a.acceptRescueFolder("C:\\other\\"); },
         {"C:\\save\\a.txt", "C:\\other\\b.txt", "C:\\other\\c.txt"},
         {},
         {save, other}},
        {"a new folder accepted at the same path",
         true,
         [](FakeApp& a) {
             // A new folder at the same path replaces the accepted one, so acceptance is repeated
             // and the folder is opened a second time.
             a.files.addFolder("C:\\save\\");
             a.acceptRescueFolder("C:\\save\\");
         },
         {"C:\\save\\a.txt", "C:\\save\\b.txt", "C:\\save\\c.txt"},
         {},
         {save, save}},
        {"other folder not accepted",
         true,
         [](FakeApp& a) { a.settings.rescueFolder = "C:\\other\\"; },
         {"C:\\save\\a.txt"},
         {"D:\\b.txt", "D:\\c.txt"},
         {save, other}},
        {"no folder",
         true,
         [](FakeApp& a) { a.settings.rescueFolder = ""; },
         {"C:\\save\\a.txt"},
         {},
         {save}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp& app = fresh();
        for (const char* f : {"D:\\a.txt", "D:\\b.txt", "D:\\c.txt"})
            app.files.addFile(f, 10);
        app.settings.rescueMode = c.startMode;
        // done limits the change to a single application, at the second file's Opening phase.
        bool done = false;
        app.checkpoint.every = [&](int) {
            const RunContext& ctx = app.form.runContext();
            if (!done && ctx.currentFile == 2 && ctx.phase == Phase::Opening) {
                done = true;
                c.change(app);
            }
        };
        run();

        EXPECT_EQ(copied(), c.copies);
        EXPECT_EQ(columnTexts(app.errorList, 2), c.errors);
        EXPECT_EQ(app.log.matching("openRescueFolder"), c.opened);
        // In every case no rescue folder is left open after the run.
        EXPECT_FALSE(app.files.openRescueFolderPath().has_value());
    }
}

// A folder queued after the change is mirrored under the new base; a file whose mirrored folder
// was made under the old one fails to copy.
TEST_F(RescueRun, SettingChangedDuringTheListingAppliesToLaterFolders)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\x\\f.txt", 10);
    app.files.addFile("D:\\y\\g.txt", 10);
    bool done = false;
    app.checkpoint.every = [&](int) {
        // The listing yields before queuing each subfolder: this is the yield before y.
        const auto& e = app.log.entries;
        // Matches when the second-to-last entry is x's mirror creation; e.size() >= 2 keeps that
        // index in range.
        if (!done && e.size() >= 2 && e[e.size() - 2] == "createFolder C:\\save\\x\\") {
            done = true;
            app.acceptRescueFolder("C:\\other\\");
        }
    };
    run();

    ASSERT_TRUE(done);
    // y is queued after the change, so it is mirrored under C:\other\.
    EXPECT_EQ(created(), (Strings{"createFolder C:\\save\\x\\", "createFolder C:\\other\\y\\"}));
    // f.txt's mirror exists only under C:\save\, so its copy into the new base fails and gives the
    // error row below.
    EXPECT_EQ(copied(), (Strings{"C:\\other\\y\\g.txt"}));
    ASSERT_EQ(app.errorList.rowCount(), 1);
    EXPECT_EQ(app.errorList.cell(1, 2), "D:\\x\\f.txt");
    EXPECT_EQ(app.errorList.cell(1, 3).rfind("その他のエラー (", 0), 0u);
}

// The rescue folder is opened once, before the listing mirrors the first folder, and let go
// before the closing message; also when the window closes during the run.
TEST_F(RescueRun, OpensTheAcceptedFolderOnceForTheWholeRun)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 10);
    app.files.addFile("D:\\docs\\b.txt", 10);
    run();

    Strings seen;
    // Keeps only the folder, listing, copy and message entries whose order is checked.
    for (const auto& e : app.log.entries)
        if (e.rfind("openRescueFolder", 0) == 0 || e.rfind("closeRescueFolder", 0) == 0 ||
            e.rfind("listFolder", 0) == 0 || e.rfind("createFolder", 0) == 0 ||
            e.rfind("copyFile", 0) == 0 || e.rfind("MsgBox", 0) == 0)
            seen.push_back(e);
    // The open comes before the first listing, mirrors are made while listing, copies follow, and
    // the close comes before the message box.
    EXPECT_EQ(seen,
              (Strings{"openRescueFolder C:\\save\\", "listFolder D:\\",
                       "createFolder C:\\save\\docs\\", "listFolder D:\\docs\\",
                       "copyFile D:\\a.txt C:\\save\\", "copyFile D:\\docs\\b.txt C:\\save\\docs\\",
                       "closeRescueFolder", "MsgBox.show 正常に終了しました"}));

    // Closes the window at checkpoints 1, 4 and 9; each time, the folder must be opened and closed
    // exactly once.
    for (const int at : {1, 4, 9}) {
        SCOPED_TRACE(at);
        FakeApp& again = fresh();
        again.files.addFile("D:\\docs\\b.txt", 10);
        again.checkpoint.at(at, [&] { again.window.close(); });
        // run() acts on m_app, which is now the program named again.
        run();
        EXPECT_EQ(again.log.matching("openRescueFolder").size(), 1u);
        EXPECT_EQ(again.log.matching("closeRescueFolder").size(), 1u);
        EXPECT_FALSE(again.files.openRescueFolderPath().has_value());
    }
}

// A rescue folder that is not the accepted one when the run begins gets nothing: each mirrored
// folder and each copy fails with the open's code, recorded as that step's failures are.
TEST_F(RescueRun, NothingIsWrittenWhenTheFolderIsNotTheAcceptedOne)
{
    struct Case {
        const char* name;
        std::function<void(FakeApp&)> change;
        int code;
    };
    // Replacing the folder after acceptance, or a default-constructed identity, fails with 116; a
    // failing open passes on its own code, 20.
    const Case cases[] = {
        {"replaced after OK", [](FakeApp& a) { a.files.addFolder("C:\\save\\"); }, 116},
        {"never accepted", [](FakeApp& a) { a.settings.rescueIdentity = FolderIdentity{}; }, 116},
        {"not a real folder now",
         [](FakeApp& a) { a.files.failOn(Op::OpenRescueFolder, "C:\\save\\", 20); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp& app = fresh();
        app.files.addFile("D:\\a.txt", 10);
        app.files.addFile("D:\\docs\\b.txt", 10);
        app.files.addFolder("D:\\docs\\old\\");
        c.change(app);
        run();

        EXPECT_EQ(app.log.matching("openRescueFolder").size(), 1u);
        EXPECT_TRUE(app.log.matching("createFolder").empty());
        EXPECT_TRUE(app.log.matching("copyFile").empty());
        // The open failed, so there is nothing to close.
        EXPECT_TRUE(app.log.matching("closeRescueFolder").empty());
        // Each mirror folder the listing reaches adds a listing line with the open's code.
        EXPECT_EQ(app.otherErrorsBox.value,
                  listingLine(c.code, "D:\\", "docs") + listingLine(c.code, "D:\\docs\\", "old"));
        const std::string row = "その他のエラー (" + std::to_string(c.code) + ")";
        // Each file gets an other-error row with that same code, numbered in order.
        EXPECT_EQ(app.errorList.rows, (std::vector<std::array<std::string, 3>>{
                                          {"1", "D:\\a.txt", row}, {"2", "D:\\docs\\b.txt", row}}));
        EXPECT_EQ(closingMessage(), "2個のファイルにエラーがあります");
    }
}

// The rescue folder's SHA256SUMS, as the fake checksums give it.
class RescueChecksums : public RescueRun {
protected:
    // Without a digest maker a run writes no checksum list, as the test of that case shows.
    FakeApp& withDigests()
    {
        FakeApp& app = fresh();
        app.files.digestMaker = &m_digests;
        return app;
    }
    // The digest text the fake gives, for building expected rows.
    static std::string sha256(std::string_view bytes)
    {
        return FakeDigests::of(DigestKind::Sha256, bytes);
    }
    // What a file holds in the fake tree, read as the rescue folder's own files are.
    static std::string contentOf(FakeApp& app, const std::string& path)
    {
        // Opens the folder with its current identity so the read is allowed, reads up to 1<<20 =
        // 1,048,576 bytes, and closes it again. A file that cannot be read gives "(none)".
        app.files.openRescueFolder("C:\\save\\", app.files.folderIdentity("C:\\save\\"));
        const std::optional<std::string> content = app.files.readFile(path, 1 << 20);
        app.files.closeRescueFolder();
        return content.value_or("(none)");
    }

private:
    // A fixture member, so the pointer handed to the program stays valid for the whole test.
    FakeDigests m_digests;
};

TEST_F(RescueChecksums, ListsEveryWholeCopyByItsPathInTheGnuForm)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\b.txt", std::string("bee"));
    app.files.addFile("D:\\docs\\a b.txt", std::string("spaced"));
    app.files.addFile("D:\\docs\\line\nbreak", std::string("odd"));
    app.files.addFile("D:\\写真\\一.jpg", std::string("photo"));
    app.files.addFile("D:\\bad.bin", std::string(600, 'x'));
    // bad.bin's read fails, so its copy is not whole and gets no row.
    app.files.failRead("D:\\bad.bin", 512, 513, 5);
    run();

    // Sorted by path; the failed file is not listed; the newline is escaped the GNU way.
    EXPECT_EQ(contentOf(app, "C:\\save\\SHA256SUMS"),
              sha256("bee") + "  b.txt\n" + sha256("spaced") + "  docs/a b.txt\n" + "\\" +
                  sha256("odd") + "  docs/line\\nbreak\n" + sha256("photo") + "  写真/一.jpg\n");
    // The run state records the name used for the list.
    EXPECT_EQ(app.form.state().lastRun.rescueChecksumList, "SHA256SUMS");
    EXPECT_EQ(app.otherErrorsBox.value, "");
}

TEST_F(RescueChecksums, ASecondRunUpdatesTheEarlierList)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\again.txt", std::string("new bytes"));
    app.files.addFile("D:\\flaky.txt", std::string(600, 'f'));
    // Reading flaky.txt fails from the start, so this run makes no new whole copy of it.
    app.files.failRead("D:\\flaky.txt", 0, 0, 5);
    app.files.addFile("D:\\fresh.txt", std::string("fresh"));
    // What an earlier run left: copies, and its list with a row for a copy since removed and
    // one no run of ours writes.
    app.files.addFile("C:\\save\\again.txt", std::string("old bytes"));
    app.files.addFile("C:\\save\\flaky.txt", std::string(600, 'f'));
    app.files.addFile("C:\\save\\SHA256SUMS", sha256("old bytes") + "  again.txt\n" +
                                                  sha256(std::string(600, 'f')) + "  flaky.txt\n" +
                                                  sha256("gone") + "  gone.txt\n" + sha256("x") +
                                                  "  ../escape.txt\n");
    // escape.txt exists and matches its row, yet the row is dropped because its path leads outside
    // the folder.
    app.files.addFile("C:\\escape.txt", std::string("x"));
    run();

    // Copied again: its new row; failed this time: the earlier whole copy and its row stay;
    // new: a new row; no longer there, or not inside the folder: gone.
    EXPECT_EQ(contentOf(app, "C:\\save\\SHA256SUMS"),
              sha256("new bytes") + "  again.txt\n" + sha256(std::string(600, 'f')) +
                  "  flaky.txt\n" + sha256("fresh") + "  fresh.txt\n");
}

TEST_F(RescueChecksums, TakesAnotherNameWhereTheDiscsRootHasThatOne)
{
    struct Case {
        Strings rootEntries;  // a trailing backslash: a folder
        const char* listName;
    };
    // A nested SHA256SUMS does not clash. A lowercase root name clashes without regard to case and
    // gets the .velloran suffix. When both of those names are taken, a folder one included, the
    // name takes -2.
    const Case cases[] = {
        {{"readme.txt", "sub\\SHA256SUMS"}, "SHA256SUMS"},
        {{"sha256sums"}, "SHA256SUMS.velloran"},
        {{"SHA256SUMS\\", "SHA256SUMS.Velloran"}, "SHA256SUMS.velloran-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listName);
        FakeApp& app = withDigests();
        for (const std::string& entry : c.rootEntries) {
            // Entries ending in a backslash become folders holding inside.txt; others become files
            // whose content names them.
            if (entry.back() == '\\')
                app.files.addFile("D:\\" + entry + "inside.txt", std::string("in"));
            else
                app.files.addFile("D:\\" + entry, "disc's " + entry);
        }
        run();

        EXPECT_EQ(app.form.state().lastRun.rescueChecksumList, c.listName);
        // A list was written under the chosen name.
        EXPECT_NE(contentOf(app, std::string("C:\\save\\") + c.listName), "(none)");
        // The copies of the disc's own files are left as copied.
        for (const std::string& entry : c.rootEntries) {
            if (entry.back() != '\\') {
                EXPECT_EQ(contentOf(app, "C:\\save\\" + entry), "disc's " + entry);
            }
        }
    }
}

TEST_F(RescueChecksums, NoListWithoutChecksumsOrWholeCopies)
{
    {
        // fresh() attaches no digest maker.
        FakeApp& app = fresh();  // a platform without checksums
        app.files.addFile("D:\\a.txt", std::string("a"));
        run();
        EXPECT_EQ(copied(), (Strings{"C:\\save\\a.txt"}));
        EXPECT_TRUE(app.log.matching("writeFile C:\\save\\SHA256SUMS").empty());
    }
    {
        FakeApp& app = withDigests();
        app.files.addFile("D:\\bad.txt", std::string("b"));
        // The only file fails to read, so the run has no whole copy and writes no list.
        app.files.failRead("D:\\bad.txt", 0, 0, 5);
        run();
        EXPECT_TRUE(app.log.matching("writeFile C:\\save\\SHA256SUMS").empty());
        EXPECT_EQ(app.form.state().lastRun.rescueChecksumList, "");
    }
}

TEST_F(RescueChecksums, AListThatCannotBeWrittenIsAnOtherErrorAndTheCopiesStand)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\a.txt", std::string("a"));
    app.files.failOn(Op::WriteFile, "C:\\save\\SHA256SUMS", 28);
    run();

    EXPECT_EQ(copied(), (Strings{"C:\\save\\a.txt"}));
    // The write's code 28 appears in the other-errors line. The copy stays, no list name is
    // recorded and the run ends with other errors.
    EXPECT_EQ(app.otherErrorsBox.value, "退避先のチェックサムリストを書き込めません (28)\r\n");
    EXPECT_EQ(app.form.state().lastRun.rescueChecksumList, "");
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::OtherErrors);
}

TEST_F(RescueChecksums, AnAbortedRunListsTheCopiesItMade)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\a.txt", std::string("a"));
    app.files.addFile("D:\\b.txt", std::string("b"));
    // The abort comes at file 2, so the list holds a.txt alone.
    app.checkpoint.every = [&](int) {
        if (app.form.runContext().currentFile == 2)
            app.form.requestAbort();
    };
    run();

    EXPECT_EQ(closingMessage(), "中断しました");
    EXPECT_EQ(contentOf(app, "C:\\save\\SHA256SUMS"), sha256("a") + "  a.txt\n");
}

TEST_F(RescueChecksums, ALaterRunOfTheSameDiscIsLetInAndKeepsTheRecord)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\a.txt", std::string("a, read badly!"));
    app.files.addFile("D:\\docs\\b.txt", std::string("b"));
    run();
    const std::string record = contentOf(app, "C:\\save\\velloran-rescue.txt");
    // The record names the files the run wrote at the folder's top level, in byte order with
    // uppercase first; docs is not among them.
    EXPECT_EQ(parseRescueRecord(record)->names,
              (Strings{"SHA256SUMS", "a.txt", "velloran-rescue.txt"}));

    // The folder now holds files: the rescue dialog's rule still lets this disc's next run in.
    EXPECT_EQ(checkRescueFolder(app.files, "C:\\save\\").refusal, std::nullopt);
    // The new bytes are also 14 long, so the disc's file count and byte total stay as before.
    app.files.addFile("D:\\a.txt", std::string("A, read better"));
    run();
    EXPECT_EQ(contentOf(app, "C:\\save\\a.txt"), "A, read better");
    // The record is left byte for byte as it was.
    EXPECT_EQ(contentOf(app, "C:\\save\\velloran-rescue.txt"), record);
    EXPECT_EQ(contentOf(app, "C:\\save\\SHA256SUMS"),
              sha256("A, read better") + "  a.txt\n" + sha256("b") + "  docs/b.txt\n");
}

TEST_F(RescueChecksums, AFolderHoldingAnotherDiscsRescueIsNotWritten)
{
    FakeApp& app = withDigests();
    app.files.addFile("D:\\a.txt", std::string("a"));
    app.files.addFile("D:\\sub\\b.txt", std::string("b"));
    // A record made for another disc, labelled OTHER.
    const std::string other = formatRescueRecord({"OTHER", {"a.txt", "velloran-rescue.txt"}});
    app.files.addFile("C:\\save\\a.txt", std::string("the other disc's a"));
    app.files.addFile("C:\\save\\velloran-rescue.txt", other);
    run();

    // The run writes nothing: no copies, no mirrors and no checksum list. The other disc's files
    // stay as they were.
    EXPECT_TRUE(copied().empty());
    EXPECT_TRUE(created().empty());
    EXPECT_EQ(app.otherErrorsBox.value,
              "退避先フォルダには別のディスク (OTHER) の退避があるため、退避しませんでした\r\n");
    EXPECT_EQ(contentOf(app, "C:\\save\\a.txt"), "the other disc's a");
    EXPECT_EQ(contentOf(app, "C:\\save\\velloran-rescue.txt"), other);
    EXPECT_EQ(contentOf(app, "C:\\save\\SHA256SUMS"), "(none)");
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::OtherErrors);
}

TEST_F(RescueChecksums, TheRecordNeverReplacesACopyOfTheSameName)
{
    FakeApp& app = withDigests();
    // The disc holds a file named like the record, so the record is written under the .velloran
    // name and the copy keeps the disc's bytes.
    app.files.addFile("D:\\velloran-rescue.txt", std::string("the disc's own"));
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(checkRescueFolder(app.files, "C:\\save\\").refusal, std::nullopt);
        run();
        EXPECT_EQ(contentOf(app, "C:\\save\\velloran-rescue.txt"), "the disc's own");
        const std::optional<RescueRecord> record =
            parseRescueRecord(contentOf(app, "C:\\save\\velloran-rescue.txt.velloran"));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->names,
                  (Strings{"SHA256SUMS", "velloran-rescue.txt", "velloran-rescue.txt.velloran"}));
    }
}

// Every row of the folder's checksum list holds true of its file, as `sha256sum --check` would
// find; the rows' names.
Strings trueRowsOf(FakeFileServices& files)
{
    Strings names;
    // A missing list reads as empty, giving no rows.
    const std::string list = files.readSmallFile("C:\\save\\SHA256SUMS", 1 << 20).value_or("");
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = list.find('\n', at);
        const std::string line = list.substr(at, end - at);
        // A last line without a newline has end == npos; substr takes the rest of the list and the
        // loop ends.
        at = end == std::string::npos ? list.size() : end + 1;
        // The first double space splits the digest from the path.
        const std::size_t gap = line.find("  ");
        std::string path = line.substr(gap + 2);
        names.push_back(path);
        // Turns the listed path back into a folder path in order to read the copy.
        std::replace(path.begin(), path.end(), '/', '\\');
        const std::optional<std::string> bytes =
            files.readSmallFile("C:\\save\\" + path, std::size_t{1} << 20);
        // A missing copy is hashed as empty content, so its row fails the check.
        EXPECT_EQ(line.substr(0, gap), FakeDigests::of(DigestKind::Sha256, bytes.value_or("")))
            << line;
    }
    return names;
}

// The moment a process is killed: nothing of the run happens after it.
struct Killed {};

// A run ended at any moment (a kill, where nothing after that moment runs) leaves a folder that
// the next run of the disc is let into and completes, and whose checksum list holds true.
TEST(RescueEnd, ARunEndedAtAnyMomentLeavesAFolderTheNextRunCompletes)
{
    struct Case {
        const char* what;
        bool mapMode;
        bool earlierRescue;  // a whole pass into the folder came first
        std::string endAt;   // the operation never carried out
        int occurrence;      // its n-th, from 1
    };
    // End points: before copies and list rows, at the final list and record writes, partway
    // through a copy, at a map file, and in a pass that follows a whole earlier one.
    const Case cases[] = {
        {"before the second copy", false, false, "copyFile D:\\b.bin C:\\save\\", 1},
        {"at the second row", false, false, "appendFile C:\\save\\SHA256SUMS", 2},
        {"at the list, at the end", false, false, "writeFile C:\\save\\SHA256SUMS", 1},
        {"at the record, at the end", false, false, "writeFile C:\\save\\velloran-rescue.txt", 2},
        {"during a copy", true, false, "writeCopy C:\\save\\docs\\c.txt 0 2048", 1},
        {"at a map", true, false, "writeFile C:\\save\\b.bin.map", 1},
        {"a later pass, before a copy", false, true, "copyFile D:\\docs\\c.txt C:\\save\\docs\\",
         1},
        {"a later pass, filling a copy in", true, true, "writeCopy C:\\save\\b.bin 0 2048", 1},
    };
    const std::string a = "a";
    // Sizes 3000 and 2500 run past the first 2048 bytes written in a copy step.
    const std::string b(3000, 'b');
    const std::string c(2500, 'c');
    FakeDigests digests;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        auto killed = std::make_unique<FakeApp>();
        killed->files.digestMaker = &digests;
        killed->files.addDrive('C', DriveType::Fixed);
        // The disc carries the label DISC.
        killed->files.addDrive('D', DriveType::Optical, true, "DISC");
        killed->files.addFolder("C:\\save\\");
        killed->files.addFile("D:\\a.txt", a);
        killed->files.addFile("D:\\b.bin", b);
        killed->files.addFile("D:\\docs\\c.txt", c);
        killed->form.start();
        killed->acceptRescueFolder("C:\\save\\");
        killed->settings.mapMode = cs.mapMode;
        // In map mode, b.bin's reads start out failing.
        if (cs.mapMode)
            killed->files.failRead("D:\\b.bin", 0, 0, 5);
        if (cs.earlierRescue) {
            // The earlier pass runs to its end, and b.bin's reads are healed before the killed
            // run.
            killed->form.startCheck();
            killed->files.healReads("D:\\b.bin");
        }
        int seen = 0;
        killed->files.beforeOp = [&](const std::string& op) {
            // Throws only at the chosen occurrence; earlier matches pass.
            if (op == cs.endAt && ++seen == cs.occurrence)
                throw Killed{};
        };
        EXPECT_THROW(killed->form.startCheck(), Killed);

        // As the killed run left it.
        FakeApp next;
        // Moving the file services keeps the folder exactly as the killed run left it, under a
        // newly started program.
        next.files = std::move(killed->files);
        next.files.beforeOp = nullptr;
        next.files.healReads("D:\\b.bin");
        // The rows of the interrupted list must already hold true.
        trueRowsOf(next.files);
        EXPECT_EQ(checkRescueFolder(next.files, "C:\\save\\").refusal, std::nullopt);

        next.form.start();
        next.acceptRescueFolder("C:\\save\\");
        next.settings.mapMode = cs.mapMode;
        next.form.startCheck();
        ASSERT_FALSE(next.messages.shown.empty());
        EXPECT_EQ(next.messages.shown.back().first, "正常に終了しました");
        EXPECT_EQ(next.files.readSmallFile("C:\\save\\a.txt", 1 << 20), a);
        EXPECT_EQ(next.files.readSmallFile("C:\\save\\b.bin", 1 << 20), b);
        EXPECT_EQ(next.files.readSmallFile("C:\\save\\docs\\c.txt", 1 << 20), c);
        // After the next run the list is complete, in path order.
        EXPECT_EQ(trueRowsOf(next.files), (Strings{"a.txt", "b.bin", "docs/c.txt"}));
        EXPECT_EQ(checkRescueFolder(next.files, "C:\\save\\").refusal, std::nullopt);
    }
}

// A folder holds the rescue of one disc, told by its label and its listing (the number of files
// and their bytes; an older record tells the label alone), or by the disc's own volume identity
// where both runs read the disc sector by sector. Another disc's run is refused before it writes
// or reads anything.
TEST_F(RescueChecksums, ARunOfAnotherDiscIsRefusedBeforeItWritesOrReads)
{
    const std::string refused =
        "退避先フォルダには別のディスク (DISC) の退避があるため、退避しませんでした";
    struct Case {
        const char* what;
        RescueRecord earlier;
        bool letIn;
        std::string identity = {};  // this run's disc's
    };
    const std::string volume = "VOL|2026121418000000%00|400";
    // DiscListing{2, 5} matches this disc: two files of 4 and 1 bytes make 5 bytes. A volume
    // identity on both sides decides alone; otherwise the label and listing decide, or the label
    // alone for an older record.
    const Case cases[] = {
        {"the same disc", {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{2, 5}}, true},
        {"more files", {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{3, 5}}, false},
        {"other bytes", {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{2, 6}}, false},
        {"an older record of the label", {"DISC", {"a.txt", "velloran-rescue.txt"}}, true},
        {"the same volume, listed otherwise",
         {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{3, 9, volume}},
         true,
         volume},
        {"another volume of that label and listing",
         {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{2, 5, volume}},
         false,
         "VOL|2026121418000001%00|400"},
        {"a record of a read through the file system",
         {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{2, 5}},
         true,
         volume},
        {"read through the file system now",
         {"DISC", {"a.txt", "velloran-rescue.txt"}, DiscListing{2, 5, volume}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApp& app = withDigests();
        app.files.removeDrive('D');
        // The disc is re-added with the label DISC, and refreshDrives lets the program see it.
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.form.refreshDrives();
        app.files.addFile("D:\\a.txt", std::string("disc"));
        app.files.addFile("D:\\b.txt", std::string("b"));
        app.files.addFile("C:\\save\\a.txt", std::string("kept"));
        app.files.addFile("C:\\save\\velloran-rescue.txt", formatRescueRecord(c.earlier));
        app.files.setDiscIdentity(c.identity);
        // The dialog's rule lets every case in, so the refusal comes from the run itself.
        EXPECT_EQ(checkRescueFolder(app.files, "C:\\save\\").refusal, std::nullopt);
        run();

        if (c.letIn) {
            EXPECT_EQ(closingMessage(), "正常に終了しました");
            EXPECT_EQ(contentOf(app, "C:\\save\\a.txt"), "disc");
            // The record is rewritten with this run's listing and identity.
            EXPECT_EQ(parseRescueRecord(contentOf(app, "C:\\save\\velloran-rescue.txt"))->listing,
                      (DiscListing{2, 5, c.identity}));
            continue;
        }
        EXPECT_EQ(closingMessage(), refused);
        EXPECT_EQ(app.otherErrorsBox.value, refused + "\r\n");
        // The refused run read nothing from the disc and wrote nothing.
        EXPECT_TRUE(app.files.reads().empty());
        EXPECT_TRUE(copied().empty());
        EXPECT_TRUE(app.log.matching("writeFile ").empty());
        EXPECT_EQ(contentOf(app, "C:\\save\\a.txt"), "kept");
        EXPECT_EQ(app.form.state().lastRun.end, RunEnd::OtherErrors);
        EXPECT_EQ(app.form.state().lastRun.rescueRefusal,
                  "the folder holds the rescue of another disc (DISC)");
    }
}

// One run at a time writes into a folder: a second is refused before it reads or writes.
TEST_F(RescueRun, AFolderAnotherRunHoldsIsRefused)
{
    FakeApp& app = fresh();
    app.files.addFile("D:\\a.txt", 10);
    // Another run holds the folder, so this run is refused before any read or copy.
    app.files.holdFolderElsewhere("C:\\save\\");
    run();
    const std::string refused = "退避先フォルダは別のチェックが使用中のため、退避しませんでした";
    EXPECT_EQ(closingMessage(), refused);
    EXPECT_EQ(app.otherErrorsBox.value, refused + "\r\n");
    EXPECT_TRUE(app.files.reads().empty());
    EXPECT_TRUE(copied().empty());
    EXPECT_EQ(app.form.state().lastRun.rescueRefusal, "another run is rescuing into the folder");
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::OtherErrors);

    // Once it has let go, the folder is this run's.
    app.files.releaseFolderElsewhere();
    // After the hold is released, the same program copies normally.
    run();
    EXPECT_EQ(closingMessage(), "正常に終了しました");
    EXPECT_EQ(copied(), (Strings{"C:\\save\\a.txt"}));
}

}  // namespace
