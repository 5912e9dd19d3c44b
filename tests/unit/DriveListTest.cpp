/*
 * Drives the form's drive combo and image opening through FakeApp, whose fake file services supply
 * the drives. The form lists drives on start, on refreshDrives and after openImage through
 * app.tasks. When tasks.hold is set, each answer waits for tasks.finish(index), which lets the
 * tests choose the order answers arrive. The combo's selection sets state().discRoot, and refusals
 * surface through app.messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

TEST(DriveCombo, ListsOpticalDrivesInServiceOrderWithLabels)
{
    FakeApp app;
    // Only Optical drives are listed, in the order the service reports them rather than by letter.
    // A non-empty label follows the root. An empty label or a missing disc leaves the root alone.
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addDrive('F', DriveType::Optical, true, "BACKUP 2009");
    app.files.addDrive('G', DriveType::Other);
    app.files.addDrive('E', DriveType::Optical, true, "");
    app.files.addDrive('H', DriveType::Optical, false);  // no disc: its root alone
    app.form.start();

    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"F:\\BACKUP 2009", "E:\\", "H:\\"}));
    EXPECT_EQ(app.driveList.selected, 0);
    // The root drops the label: "F:\\BACKUP 2009" selects "F:\\".
    EXPECT_EQ(app.form.state().discRoot, "F:\\");

    app.driveList.select(1);
    EXPECT_EQ(app.form.state().discRoot, "E:\\");
}

TEST(DriveCombo, RefreshEmptiesAndSelectsTheFirstAgain)
{
    FakeApp app;
    app.files.addDrive('D', DriveType::Optical, true, "ONE");
    app.files.addDrive('E', DriveType::Optical, true, "TWO");
    app.form.start();
    app.driveList.select(1);
    ASSERT_EQ(app.form.state().discRoot, "E:\\");

    // The selection goes back to index 0 even though the previously chosen E is still in the list.
    app.form.refreshDrives();
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\ONE", "E:\\TWO"}));
    EXPECT_EQ(app.driveList.selected, 0);
    EXPECT_EQ(app.form.state().discRoot, "D:\\");
}

TEST(DriveCombo, ARefreshShowsTheListItHadUntilItsAnswerAndOnlyTheLastAnswer)
{
    FakeApp app;
    app.files.addDrive('D', DriveType::Optical, true, "ONE");
    app.form.start();
    // From here each listing stays pending until tasks.finish answers it.
    app.tasks.hold = true;

    app.files.addDrive('E', DriveType::Optical, true, "TWO");
    app.form.refreshDrives();
    EXPECT_TRUE(app.form.refreshingDrives());
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\ONE"}));
    EXPECT_EQ(app.form.state().discRoot, "D:\\");

    // A second refresh while the first is still out; the first answers last, and is not shown.
    app.files.removeDrive('D');
    app.form.refreshDrives();
    // finish(1) answers the second, later refresh before finish(0) answers the first.
    app.tasks.finish(1);
    EXPECT_FALSE(app.form.refreshingDrives());
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"E:\\TWO"}));
    EXPECT_EQ(app.form.state().discRoot, "E:\\");
    // Adding F before the stale answer arrives means that answer would differ from what is on
    // screen if it were shown.
    app.files.addDrive('F', DriveType::Optical, true, "THREE");
    app.tasks.finish(0);
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"E:\\TWO"}));
    EXPECT_EQ(app.form.state().discRoot, "E:\\");
}

TEST(DriveCombo, NoOpticalDriveLeavesNoRootAndStartupCompletes)
{
    FakeApp app;
    app.files.addDrive('C', DriveType::Fixed);
    app.form.start();
    // With no optical drive, the root is empty, yet the title and the checked list's columns are
    // still set, so startup runs to its end.
    EXPECT_TRUE(app.driveList.items.empty());
    EXPECT_EQ(app.form.state().discRoot, "");
    EXPECT_EQ(app.settings.appTitle, "Velloran");
    EXPECT_EQ(app.checkedList.columns.size(), 2u);

    // The check button refuses to list anything without a chosen disc.
    app.form.startCheck();
    ASSERT_EQ(app.messages.shown.size(), 1u);
    EXPECT_EQ(app.messages.shown[0].first, "CD/DVDドライブが選択されていません");
    EXPECT_TRUE(app.log.matching("listFolder").empty());
}

TEST(DriveCombo, RefreshThatListsNoDriveLeavesNoRootAndTheCheckStartsNothing)
{
    // Two ways a refresh can end with no drive: the drive disappears, or the drives listing fails
    // with code 5.
    const std::vector<std::pair<const char*, std::function<void(FakeFileServices&)>>> cases = {
        {"the drive has gone", [](FakeFileServices& files) { files.removeDrive('D'); }},
        {"the drives cannot be listed",
         [](FakeFileServices& files) { files.failOn(FakeFileServices::Op::Drives, "", 5); }},
    };
    for (const auto& [what, takeAway] : cases) {
        FakeApp app;
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.files.addFile("D:\\a.txt", 1);
        app.form.start();
        ASSERT_EQ(app.form.state().discRoot, "D:\\") << what;

        takeAway(app.files);
        app.form.refreshDrives();
        EXPECT_TRUE(app.driveList.items.empty()) << what;
        EXPECT_EQ(app.form.state().discRoot, "") << what;

        // The log is cleared so that only calls made by the check are looked at.
        app.log.entries.clear();
        app.form.startCheck();
        ASSERT_EQ(app.messages.shown.size(), 1u) << what;
        EXPECT_EQ(app.messages.shown[0].first, "CD/DVDドライブが選択されていません") << what;
        EXPECT_TRUE(app.log.matching("listFolder").empty()) << what;
        EXPECT_TRUE(app.fileList.rows.empty()) << what;
    }
}

// ファイル → イメージファイルを開く...: the image becomes a drive like any disc, selected.
TEST(OpenImage, TheImageJoinsTheListSelectedAndAgainKeepsItsOneEntry)
{
    FakeApp app;
    app.files.addDrive('C', DriveType::Fixed);
    // D has no disc, so it is listed as its bare root and still selected first.
    app.files.addDrive('D', DriveType::Optical, false);
    app.files.addImage("/home/ann/disc.iso", 'E', "MYDISC");
    app.files.addFile("E:\\A.TXT", 10);
    app.form.start();
    ASSERT_EQ(app.form.state().discRoot, "D:\\");

    // Asked aside: the list stays as it was until the answer comes.
    app.tasks.hold = true;
    app.form.openImage("/home/ann/disc.iso");
    EXPECT_TRUE(app.form.refreshingDrives());
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\"}));
    EXPECT_TRUE(app.log.matching("openImage").empty());
    app.tasks.finish(0);
    EXPECT_FALSE(app.form.refreshingDrives());
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\", "E:\\MYDISC"}));
    // The image's entry is selected, not the first entry as after a plain refresh.
    EXPECT_EQ(app.driveList.selected, 1);
    EXPECT_EQ(app.form.state().discRoot, "E:\\");
    EXPECT_EQ(app.form.state().discLabel, "MYDISC");
    EXPECT_TRUE(app.messages.shown.empty());

    // Without hold, tasks run at once. Opening the same image again adds no second entry and
    // selects E again.
    app.tasks.hold = false;
    app.driveList.select(0);
    app.form.openImage("/home/ann/disc.iso");
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\", "E:\\MYDISC"}));
    EXPECT_EQ(app.form.state().discRoot, "E:\\");

    // It is checked as any disc is.
    app.form.startCheck();
    ASSERT_EQ(app.fileList.rows.size(), 1u);
    // Column 1 of a row holds the file's path.
    EXPECT_EQ(app.fileList.rows[0][1], "E:\\A.TXT");
}

TEST(OpenImage, AFileThatIsNoDiscImageIsToldAndTheListStays)
{
    struct Case {
        const char* what;
        int code;  // 0: the file holds no volume
        const char* message;
    };
    const Case cases[] = {
        {"no ISO 9660 or UDF volume", 0, "ISO 9660またはUDFのイメージではありません"},
        {"unreadable", 13, "イメージファイルを開けませんでした (13)"},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.files.addImage("/tmp/x.iso", 'E', "X");
        // Code 0 opens a file that was never registered as an image. The other case makes the open
        // itself fail with 13, which appears in the message.
        if (c.code != 0)
            app.files.failOn(FakeFileServices::Op::OpenImage, "/tmp/x.iso", c.code);
        app.form.start();
        app.form.openImage(c.code != 0 ? "/tmp/x.iso" : "/tmp/notes.txt");
        ASSERT_EQ(app.messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(app.messages.shown[0].first, c.message) << c.what;
        // The message's second part is the application title.
        EXPECT_EQ(app.messages.shown[0].second, "Velloran") << c.what;
        EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\DISC"})) << c.what;
        EXPECT_EQ(app.form.state().discRoot, "D:\\") << c.what;
        EXPECT_FALSE(app.form.refreshingDrives()) << c.what;
    }
}

TEST(OpenImage, ARefreshAskedMeanwhileShowsItsListAndARefusalIsStillTold)
{
    FakeApp app;
    app.files.addDrive('D', DriveType::Optical, true, "DISC");
    app.files.addImage("/tmp/x.iso", 'E', "X");
    app.form.start();
    app.tasks.hold = true;
    app.form.openImage("/tmp/x.iso");
    // Three tasks are held: two opens and then a refresh.
    app.form.openImage("/tmp/notes.txt");
    app.form.refreshDrives();
    // The two finish(0) calls answer the opens in turn. Neither changes the list, because the
    // later refresh supersedes them, yet the second open's refusal is still shown.
    app.tasks.finish(0);
    app.tasks.finish(0);
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\DISC"}));
    ASSERT_EQ(app.messages.shown.size(), 1u);
    EXPECT_EQ(app.messages.shown[0].first, "ISO 9660またはUDFのイメージではありません");
    EXPECT_TRUE(app.form.refreshingDrives());
    // The refresh's answer includes the mounted image. Like any refresh it selects the first
    // entry, so the root stays on D.
    app.tasks.finish(0);
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\DISC", "E:\\X"}));
    EXPECT_EQ(app.form.state().discRoot, "D:\\");
}
