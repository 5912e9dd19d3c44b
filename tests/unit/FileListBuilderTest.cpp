/*
 * Checks how a started check lists the disc in drive D before reading it. Each test fills a
 * FakeApp with fake files, folders, failures, checkpoint hooks or limits, then calls form.start
 * and form.startCheck in that order. Settings or failures that must take effect during the listing
 * are changed between the two calls. The listing walks breadth first: the root's files, then each
 * queued folder's files in queue order. Its results are read from the form's RunState
 * (listedFiles, folderQueue, foldersListed, totalBytes), the fake fileList rows, otherErrorsBox,
 * the message list and the fake log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RunTexts.h"
#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

using Strings = std::vector<std::string>;
using Op = FakeFileServices::Op;
using FailedEntry = FakeFileServices::FailedEntry;

// Gathers each listed file's path, dereferencing the path each ListedFile points to, in the order
// the listing produced them.
Strings listedPaths(const RunState& state)
{
    Strings out;
    for (const ListedFile& file : state.listedFiles)
        out.push_back(*file.path);
    return out;
}

// Fixture whose disc sits in optical drive D with the label DISC; run starts the form and then the
// check, the order every test here keeps.
struct Listing : ::testing::Test {
    FakeApp app;
    void SetUp() override { app.files.addDrive('D', DriveType::Optical, true, "DISC"); }
    void run()
    {
        app.form.start();
        app.form.startCheck();
    }
};

}  // namespace

// A's subfolder C is queued while A is listed, after B, so C's file q comes last although it was
// added before B's file r.
TEST_F(Listing, WalksBreadthFirst)
{
    app.files.addFile("D:\\x", 1);
    app.files.addFile("D:\\y", 2);
    app.files.addFolder("D:\\A\\");
    app.files.addFolder("D:\\B\\");
    app.files.addFile("D:\\A\\p", 3);
    app.files.addFolder("D:\\A\\C\\");
    app.files.addFile("D:\\A\\C\\q", 4);
    app.files.addFile("D:\\B\\r", 5);
    run();

    // Expected listing: the root's files x and y, then A's p, then B's r, then C's q.
    const Strings order = {"D:\\x", "D:\\y", "D:\\A\\p", "D:\\B\\r", "D:\\A\\C\\q"};
    // Column 1 numbers rows 1 to 5 in listing order and column 2 holds the paths, so the row order
    // matches listedFiles.
    EXPECT_EQ(columnTexts(app.fileList, 1), (Strings{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(columnTexts(app.fileList, 2), order);
    const RunState& s = app.form.state();
    EXPECT_EQ(s.discRoot, "D:\\");
    // The queue keeps every folder, the listed ones included, with the root first; foldersListed
    // equals its length of 4.
    EXPECT_EQ(s.folderQueue, (Strings{"D:\\", "D:\\A\\", "D:\\B\\", "D:\\A\\C\\"}));
    EXPECT_EQ(s.foldersListed, 4u);
    EXPECT_EQ(listedPaths(s), order);
    std::vector<std::int64_t> sizes;
    for (const ListedFile& file : s.listedFiles)
        sizes.push_back(file.size);
    // Sizes follow listing order, so r's 5 comes before q's 4; their sum 1+2+3+5+4 gives
    // totalBytes 15.
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{1, 2, 3, 5, 4}));
    EXPECT_EQ(s.totalBytes, 15);
    EXPECT_EQ(app.otherErrorsBox.value, "");
    // Each folder is listed once, in queue order.
    EXPECT_EQ(app.log.matching("listFolder "),
              (Strings{"listFolder D:\\", "listFolder D:\\A\\", "listFolder D:\\B\\",
                       "listFolder D:\\A\\C\\"}));
}

// Row numbers in column 1 carry no thousands separators while sizes in column 3 do. With s0 to s3
// in the root and 1,230 files in folder many, row 1234 is the last one, f1229, numbered "1234"
// rather than "1,234".
TEST_F(Listing, NumbersWithoutSeparatorsAndSizesWithThem)
{
    const std::int64_t sizes[] = {0, 7, 1000, 1234567};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        app.files.addFile("D:\\s" + std::to_string(i), sizes[i]);
    for (int i = 0; i < 1230; ++i)
        app.files.addFile("D:\\many\\f" + std::to_string(i), 0);
    app.log.enabled = false;
    run();
    EXPECT_EQ(app.fileList.cell(1, 3), "0");
    EXPECT_EQ(app.fileList.cell(2, 3), "7");
    EXPECT_EQ(app.fileList.cell(3, 3), "1,000");
    EXPECT_EQ(app.fileList.cell(4, 3), "1,234,567");
    EXPECT_EQ(app.fileList.cell(1234, 1), "1234");
    EXPECT_EQ(app.fileList.cell(1234, 2), "D:\\many\\f1229");
}

// Even an empty disc queues its root folder; nothing is listed, no error line is written and only
// the normal closing message is shown.
TEST_F(Listing, EmptyDiscListsNothing)
{
    run();
    EXPECT_EQ(app.fileList.rowCount(), 0);
    EXPECT_TRUE(app.form.state().listedFiles.empty());
    EXPECT_EQ(app.form.state().folderQueue, (Strings{"D:\\"}));
    EXPECT_EQ(app.form.state().totalBytes, 0);
    EXPECT_EQ(app.otherErrorsBox.value, "");
    EXPECT_EQ(messageTexts(app.messages), (Strings{"正常に終了しました"}));
}

TEST_F(Listing, SizesPastTwoGibibytesAddUpWithoutFailures)
{
    // 3 × 1024³ / 2 = 1,610,612,736 bytes per file; the three add up to 4,831,838,208, more than a
    // 32-bit int can hold.
    const std::int64_t big = 3LL * 1024 * 1024 * 1024 / 2;  // 1.5 GiB
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        app.files.addFile(name, big);
    app.form.start();
    // Set after start and before startCheck so the check reads in 64 MiB blocks, 24 reads per 1.5
    // GiB file.
    app.settings.blockSize = 64 * 1024 * 1024;  // keep the fake reads few
    app.form.startCheck();
    EXPECT_EQ(app.form.state().totalBytes, 3 * big);
    EXPECT_EQ(app.fileList.cell(1, 3), "1,610,612,736");
    // The byte label shows bytes done over bytes in all; both sides are the full 64-bit total once
    // the run has ended.
    EXPECT_EQ(app.byteCountLabel.caption, "ファイルサイズ: 4,831,838,208/4,831,838,208");
    EXPECT_EQ(app.otherErrorsBox.value, "");
}

// The root lists, in this order: file a, folder S, file b, folder T, file c; each folder holds
// one file. Every failure gives its line in the pass that meets it, naming the entry that pass
// gave just before (none right after another failure), and the listing goes on.
TEST(ListingFailures, EachLineComesInItsPassAndTheListingGoesOn)
{
    // One listing failure: fail arms it on the fake file services or settings, lines is the whole
    // expected otherErrorsBox text, listed the expected paths in order, queued the expected
    // folderQueue.
    struct Case {
        const char* what;
        std::function<void(FakeFileServices&, Settings&)> fail;
        std::string lines;
        Strings listed;
        Strings queued;
    };
    // Wraps a single failing operation on one path, with its error code, as a case's fail action.
    const auto failOn = [](Op op, const char* path, int code) {
        return [=](FakeFileServices& f, Settings&) { f.failOn(op, path, code); };
    };
    // Wraps a failing directory entry; KindKept fails only the pass matching the entry's kind,
    // while KindUnknown fails both passes, as the cases below show.
    const auto failEntry = [](const char* path, int code, FailedEntry how) {
        return [=](FakeFileServices& f, Settings&) { f.failEntry(path, code, how); };
    };
    const Strings all = {"D:\\a", "D:\\b", "D:\\c", "D:\\S\\s", "D:\\T\\t"};
    const Strings folders = {"D:\\", "D:\\S\\", "D:\\T\\"};
    // For the broken-off listing with 3 entries, the files pass sees a, S and b, so its line names
    // b; the folders pass sees only S and names S; T and c are lost, and only S joins the queue.
    const std::vector<Case> cases = {
        {"a folder that will not open gives a line in each pass",
         failOn(Op::ListFolder, "D:\\S\\", 5),
         listingLine(5, "D:\\S\\", "") + listingLine(5, "D:\\S\\", ""),
         {"D:\\a", "D:\\b", "D:\\c", "D:\\T\\t"},
         folders},
        {"a bad file entry is left out in the files pass",
         failEntry("D:\\b", 84, FailedEntry::KindKept),
         listingLine(84, "D:\\", "a"),
         {"D:\\a", "D:\\c", "D:\\S\\s", "D:\\T\\t"},
         folders},
        {"a bad folder entry is left out in the folders pass",
         failEntry("D:\\T\\", 84, FailedEntry::KindKept),
         listingLine(84, "D:\\", "S"),
         {"D:\\a", "D:\\b", "D:\\c", "D:\\S\\s"},
         {"D:\\", "D:\\S\\"}},
        {"an entry of unknown kind gives a line in each pass",
         failEntry("D:\\b", 5, FailedEntry::KindUnknown),
         listingLine(5, "D:\\", "a") + listingLine(5, "D:\\", "S"),
         {"D:\\a", "D:\\c", "D:\\S\\s", "D:\\T\\t"},
         folders},
        {"a broken-off listing gives a line at the end of each pass",
         [](FakeFileServices& f, Settings&) { f.breakListing("D:\\", 3, 5); },
         listingLine(5, "D:\\", "b") + listingLine(5, "D:\\", "S"),
         {"D:\\a", "D:\\b", "D:\\S\\s"},
         {"D:\\", "D:\\S\\"}},
        {"a listing broken off before its first entry names none",
         [](FakeFileServices& f, Settings&) { f.breakListing("D:\\", 0, 5); },
         listingLine(5, "D:\\", "") + listingLine(5, "D:\\", ""),
         {},
         {"D:\\"}},
        {"a file whose size cannot be had is left out",
         failOn(Op::FileSize, "D:\\b", 13),
         listingLine(13, "D:\\", "b"),
         {"D:\\a", "D:\\c", "D:\\S\\s", "D:\\T\\t"},
         folders},
        {"a mirrored folder that cannot be made leaves its folder queued",
         [](FakeFileServices& f, Settings& s) {
             // Rescue mode is switched on directly so folders pass mirrors each subfolder under
             // C:\save\; the identity is taken from the fake folder so the run accepts it.
             s.rescueMode = true;
             s.rescueFolder = "C:\\save\\";
             s.rescueIdentity = f.folderIdentity("C:\\save\\");
             // Only the mirror of S fails: the line names S, the entry given just before it in the
             // folders pass, yet S stays queued and its file s is still listed.
             f.failOn(Op::CreateFolder, "C:\\save\\S\\", 13);
         },
         listingLine(13, "D:\\", "S"), all, folders},
        {"failures of both passes come in pass order",
         [](FakeFileServices& f, Settings&) {
             // Traced over entries a, S, b, T, broken after T. Files pass: S fails (5) naming a, b
             // fails (6) with no name right after it, and the break (9) names none. Folders pass:
             // S (5), T (7) and the break (9) all name none, since that pass gave no entry. Only a
             // is listed and only the root queued.
             f.failEntry("D:\\T\\", 7, FailedEntry::KindKept);
             f.failEntry("D:\\b", 6, FailedEntry::KindKept);
             f.failEntry("D:\\S\\", 5, FailedEntry::KindUnknown);
             f.breakListing("D:\\", 4, 9);
         },
         listingLine(5, "D:\\", "a") + listingLine(6, "D:\\", "") + listingLine(9, "D:\\", "") +
             listingLine(5, "D:\\", "") + listingLine(7, "D:\\", "") + listingLine(9, "D:\\", ""),
         {"D:\\a"},
         {"D:\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApp app;
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFolder("C:\\save\\");
        app.files.addFile("D:\\a", 1);
        app.files.addFolder("D:\\S\\");
        app.files.addFile("D:\\b", 2);
        app.files.addFolder("D:\\T\\");
        app.files.addFile("D:\\c", 3);
        app.files.addFile("D:\\S\\s", 4);
        app.files.addFile("D:\\T\\t", 5);
        app.form.start();
        // Failures are armed after start and before the check, so only the listing meets them.
        c.fail(app.files, app.settings);
        app.form.startCheck();

        EXPECT_EQ(app.otherErrorsBox.value, c.lines);
        const RunState& s = app.form.state();
        EXPECT_EQ(listedPaths(s), c.listed);
        EXPECT_EQ(columnTexts(app.fileList, 2), c.listed);
        Strings numbers;
        // Row numbers stay consecutive: a failed entry takes no row and no number.
        for (std::size_t k = 1; k <= c.listed.size(); ++k)
            numbers.push_back(std::to_string(k));
        EXPECT_EQ(columnTexts(app.fileList, 1), numbers);
        EXPECT_EQ(s.folderQueue, c.queued);
    }
}

// A files pass yields after each file; a folders pass yields before each subfolder is queued and
// mirrored.
TEST_F(Listing, YieldsAfterEachFileAndBeforeEachSubfolderIsQueued)
{
    // Drive C and its save folder give the folders pass a mirror to create, so each createFolder
    // shows where a subfolder is queued.
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addFolder("C:\\save\\");
    app.files.addFile("D:\\a", 1);
    app.files.addFolder("D:\\S\\");
    app.files.addFile("D:\\b", 1);
    app.form.start();
    app.acceptRescueFolder("C:\\save\\");
    // Logs the queue length at each yield; the checkpoint's int argument is not used here.
    app.checkpoint.every = [this](int) {
        app.log.add("yield, queued " + std::to_string(app.form.state().folderQueue.size()));
    };
    // Clearing drops the entries logged by start and acceptRescueFolder, so only the check's own
    // steps are compared.
    app.log.entries.clear();
    app.form.startCheck();
    Strings seen;
    for (const auto& e : app.log.entries) {
        // Entries from the first abortButton.show on are left out of the comparison.
        if (e.rfind("abortButton.show", 0) == 0)
            break;
        if (e.rfind("yield,", 0) == 0 || e.rfind("listFolder", 0) == 0 ||
            e.rfind("fileSize", 0) == 0 || e.rfind("createFolder", 0) == 0 ||
            e == "fileList.addRow")
            seen.push_back(e);
    }
    // Each file gets fileSize, a row and then a yield; the folders pass yields once more before S
    // is queued (queue still 1), then mirrors S and lists it.
    const Strings expected = {
        "listFolder D:\\",    "fileSize D:\\a",  "fileList.addRow",
        "yield, queued 1",    "fileSize D:\\b",  "fileList.addRow",
        "yield, queued 1",    "yield, queued 1", "createFolder C:\\save\\S\\",
        "listFolder D:\\S\\",
    };
    EXPECT_EQ(seen, expected);
}

// MaxListedFiles bounds listedFiles; a file beyond it still gets a row in fileList but is not
// checked.
TEST(ListingLimits, FileLimit)
{
    // Exactly 100,000 files, then one more in a subfolder.
    for (const bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore ? "one more" : "exactly");
        FakeApp app;
        app.log.enabled = false;
        app.files.addDrive('D', DriveType::Optical);
        for (std::size_t i = 0; i < MaxListedFiles; ++i)
            app.files.addFile("D:\\f" + std::to_string(i), 0);
        if (oneMore)
            app.files.addFile("D:\\later\\extra", 0);
        app.form.start();
        app.form.startCheck();
        const RunState& s = app.form.state();
        ASSERT_EQ(s.listedFiles.size(), MaxListedFiles);
        EXPECT_EQ(*s.listedFiles.back().path, "D:\\f99999");
        // With one more file, the grid holds 100,001 rows while listedFiles stops at
        // MaxListedFiles.
        const int rows = static_cast<int>(MaxListedFiles) + (oneMore ? 1 : 0);
        EXPECT_EQ(app.fileList.rowCount(), rows);
        if (oneMore) {
            EXPECT_EQ(app.fileList.cell(rows, 1), "100001");
            EXPECT_EQ(app.fileList.cell(rows, 2), "D:\\later\\extra");
            EXPECT_EQ(messageTexts(app.messages),
                      (Strings{"ファイルの数が10万を超えました", "正常に終了しました"}));
        } else {
            EXPECT_EQ(messageTexts(app.messages), (Strings{"正常に終了しました"}));
        }
        // The run checks what was listed.
        EXPECT_EQ(app.checkedList.rowCount(), static_cast<int>(MaxListedFiles));
    }
}

// The message comes as soon as the queue holds 100,000 folders, the root included, whether or
// not another subfolder follows; none of the queued subfolders is listed then.
TEST(ListingLimits, FolderLimit)
{
    // subfolders counts root subfolders; limit tells whether root plus subfolders reaches
    // MaxQueuedFolders.
    struct Case {
        int subfolders;
        bool limit;
    };
    // 99,998 subfolders make a queue of 99,999, under the limit; 99,999 fill it to 100,000
    // exactly; with 100,000 the one past the limit is dropped, so d99998 is the last queued either
    // way.
    const Case cases[] = {{99998, false}, {99999, true}, {100000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subfolders);
        FakeApp app;
        app.log.enabled = false;
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFile("D:\\rootfile", 1);
        for (int i = 0; i < c.subfolders; ++i)
            app.files.addFolder("D:\\d" + std::to_string(i) + "\\");
        // inner sits in d0, so it is listed only when d0's own listing runs.
        app.files.addFile("D:\\d0\\inner", 1);
        app.form.start();
        app.form.startCheck();
        const RunState& s = app.form.state();
        if (c.limit) {
            EXPECT_EQ(s.folderQueue.size(), MaxQueuedFolders);
            EXPECT_EQ(s.folderQueue.back(), "D:\\d99998\\");
            // In the limit cases foldersListed stays 0 and only the root's file is listed; in the
            // other case every queued folder is listed.
            EXPECT_EQ(s.foldersListed, 0u);
            EXPECT_EQ(listedPaths(s), (Strings{"D:\\rootfile"}));
            EXPECT_EQ(messageTexts(app.messages),
                      (Strings{"フォルダの数が10万を超えました", "正常に終了しました"}));
        } else {
            EXPECT_EQ(s.folderQueue.size(), MaxQueuedFolders - 1);
            EXPECT_EQ(s.foldersListed, MaxQueuedFolders - 1);
            EXPECT_EQ(listedPaths(s), (Strings{"D:\\rootfile", "D:\\d0\\inner"}));
            EXPECT_EQ(messageTexts(app.messages), (Strings{"正常に終了しました"}));
        }
    }
}

TEST_F(Listing, RefreshingTheDriveListMeanwhileLosesNoFile)
{
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        app.files.addFile(name, 1);
    // The drive list is refreshed during the first checkpoint of the listing; all three files are
    // still listed and the list still shows D with its label.
    app.checkpoint.at(1, [this] { app.form.refreshDrives(); });
    run();
    EXPECT_EQ(columnTexts(app.fileList, 2), (Strings{"D:\\a", "D:\\b", "D:\\c"}));
    EXPECT_EQ(app.driveList.items, (Strings{"D:\\DISC"}));
}

TEST_F(Listing, CannotBeStartedTwice)
{
    app.files.addFile("D:\\a", 1);
    app.files.addFile("D:\\b", 1);
    // A click on the still-shown check button while the disc is being listed.
    app.checkpoint.at(1, [this] { app.form.startCheck(); });
    run();
    EXPECT_EQ(app.log.matching("fileList.clear").size(), 1u);
    EXPECT_EQ(app.log.matching("listFolder").size(), 1u);
    EXPECT_EQ(app.checkedList.rowCount(), 2);
    EXPECT_EQ(app.messages.shown.size(), 1u);
}

// Thousands of entries that fail on their own (names the drive-letter form cannot hold) keep the
// window answering: each adds one line at the end of the box, and a yield follows each as it
// follows a good entry.
TEST_F(Listing, FailingEntriesYieldLikeGoodOnesAndOnlyAppendTheirLines)
{
    // 20,000 root entries fail with code 84 and one good file follows; each failing entry writes
    // one appended line.
    constexpr int Failing = 20000;
    for (int i = 0; i < Failing; ++i) {
        const std::string path = "D:\\bad" + std::to_string(i);
        app.files.addFile(path, 1);
        app.files.failEntry(path, 84, FailedEntry::KindKept);
    }
    app.files.addFile("D:\\good", 1);
    run();

    // Counts appends between Checkpoint log entries to find the most appended without a yield, and
    // counts whole-text writes.
    int appendsSinceYield = 0;
    int mostAppendsBetweenYields = 0;
    int wholeTextWrites = 0;
    for (const std::string& entry : app.log.entries) {
        if (entry.rfind("Checkpoint.", 0) == 0)
            appendsSinceYield = 0;
        else if (entry.rfind("otherErrorsBox.append ", 0) == 0)
            mostAppendsBetweenYields = std::max(mostAppendsBetweenYields, ++appendsSinceYield);
        else if (entry.rfind("otherErrorsBox.setText", 0) == 0)
            ++wholeTextWrites;
    }
    // At most one append between two yields means each failing entry is followed by its own yield.
    EXPECT_EQ(mostAppendsBetweenYields, 1);
    EXPECT_EQ(wholeTextWrites, 2);  // emptied at start-up and by the run, never rewritten
    EXPECT_EQ(app.log.matching("otherErrorsBox.append ").size(), static_cast<std::size_t>(Failing));
    EXPECT_EQ(listedPaths(app.form.state()), (Strings{"D:\\good"}));
}
