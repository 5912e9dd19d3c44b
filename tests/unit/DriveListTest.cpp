#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

TEST(DriveCombo, ListsOpticalDrivesInServiceOrderWithLabels)
{
    FakeApp app;
    app.files.addDrive('C', DriveTypeFixed);
    app.files.addDrive('F', DriveTypeOptical, true, "BACKUP 2009");
    app.files.addDrive('G', 2);
    app.files.addDrive('E', DriveTypeOptical, true, "");
    app.files.addDrive('H', DriveTypeOptical, false);  // no disc: its root alone
    app.form.start();

    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"F:\\BACKUP 2009", "E:\\", "H:\\"}));
    EXPECT_EQ(app.driveList.selected, 0);
    EXPECT_EQ(app.form.state().folderQueue[1], "F:\\");

    app.driveList.select(1);
    EXPECT_EQ(app.form.state().folderQueue[1], "E:\\");
}

TEST(DriveCombo, RefreshEmptiesAndSelectsTheFirstAgain)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical, true, "ONE");
    app.files.addDrive('E', DriveTypeOptical, true, "TWO");
    app.form.start();
    app.driveList.select(1);
    ASSERT_EQ(app.form.state().folderQueue[1], "E:\\");

    app.form.refreshDrives();
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\ONE", "E:\\TWO"}));
    EXPECT_EQ(app.driveList.selected, 0);
    EXPECT_EQ(app.form.state().folderQueue[1], "D:\\");
}

TEST(DriveCombo, NoOpticalDriveLeavesNoRootAndStartupCompletes)
{
    FakeApp app;
    app.files.addDrive('C', DriveTypeFixed);
    app.form.start();
    EXPECT_TRUE(app.driveList.items.empty());
    EXPECT_EQ(app.form.state().folderQueue[1], "");
    EXPECT_EQ(app.settings.appTitle, "Velloran");
    EXPECT_EQ(app.checkedList.columns.size(), 2u);

    // The check button refuses to list anything without a chosen disc.
    app.form.startCheck();
    ASSERT_EQ(app.messages.shown.size(), 1u);
    EXPECT_EQ(app.messages.shown[0].first, "CD/DVDドライブが選択されていません");
    EXPECT_TRUE(app.log.matching("firstEntry").empty());
}

TEST(DriveCombo, RefreshThatFindsNoDriveKeepsTheOldRoot)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical);
    app.form.start();
    app.files.failOn(FakeFileServices::Op::Drives, "", 5);
    app.form.refreshDrives();
    EXPECT_TRUE(app.driveList.items.empty());
    EXPECT_EQ(app.form.state().folderQueue[1], "D:\\");
}
