#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

TEST(DriveList, ListsOpticalDrivesInServiceOrderWithLabels)
{
    FakeApp app;
    app.files.addDrive('C', DriveTypeFixed);
    app.files.addDrive('F', DriveTypeOptical, true, "BACKUP 2009");
    app.files.addDrive('G', 2);
    app.files.addDrive('E', DriveTypeOptical, true, "");
    app.files.addDrive('H', DriveTypeOptical, false);  // no disc: its root alone
    app.form.Form_Load();

    EXPECT_EQ(app.List1.items, (std::vector<std::string>{"F:\\BACKUP 2009", "E:\\", "H:\\"}));
    EXPECT_EQ(app.List1.selected, 0);
    EXPECT_EQ(app.form.state().FolderList[1], "F:\\");

    app.List1.select(1);
    EXPECT_EQ(app.form.state().FolderList[1], "E:\\");
}

TEST(DriveList, RefreshEmptiesAndSelectsTheFirstAgain)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical, true, "ONE");
    app.files.addDrive('E', DriveTypeOptical, true, "TWO");
    app.form.Form_Load();
    app.List1.select(1);
    ASSERT_EQ(app.form.state().FolderList[1], "E:\\");

    app.form.Command3_Click();
    EXPECT_EQ(app.List1.items, (std::vector<std::string>{"D:\\ONE", "E:\\TWO"}));
    EXPECT_EQ(app.List1.selected, 0);
    EXPECT_EQ(app.form.state().FolderList[1], "D:\\");
}

TEST(DriveList, NoOpticalDriveLeavesNoRootAndStartupCompletes)
{
    FakeApp app;
    app.files.addDrive('C', DriveTypeFixed);
    app.form.Form_Load();
    EXPECT_TRUE(app.List1.items.empty());
    EXPECT_EQ(app.form.state().FolderList[1], "");
    EXPECT_EQ(app.settings.AppTitle, "Velloran");
    EXPECT_EQ(app.ListView3.columns.size(), 2u);

    // The check button refuses to list anything without a chosen disc.
    app.form.Command1_Click();
    ASSERT_EQ(app.messages.shown.size(), 1u);
    EXPECT_EQ(app.messages.shown[0].first, "CD/DVDドライブが選択されていません");
    EXPECT_TRUE(app.log.matching("firstEntry").empty());
}

TEST(DriveList, RefreshThatFindsNoDriveKeepsTheOldRoot)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical);
    app.form.Form_Load();
    app.files.failOn(FakeFileServices::Op::Drives, "", 5);
    app.form.Command3_Click();
    EXPECT_TRUE(app.List1.items.empty());
    EXPECT_EQ(app.form.state().FolderList[1], "D:\\");
}
