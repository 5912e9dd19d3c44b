/*
 * Checks the main window's startup, shutdown and small handlers against a FakeApp whose fakes log
 * each call. After form.start() the tests compare the list columns, control visibility, the chosen
 * drive and the default settings, then filter the log down to the startup calls to check their
 * order. Shutdown runs from the menu and from the close box, with three dialogs open, and the log
 * must show each window closed once in a fixed order.
 */
#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

TEST(Startup, LeavesTheDocumentedState)
{
    FakeApp app;
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addDrive('E', DriveType::Optical, true, "PHOTOS");
    app.form.start();

    auto titles = [](const FakeListView& v) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& c : v.columns)
            out.emplace_back(c.title, c.width);
        return out;
    };
    using Cols = std::vector<std::pair<std::string, int>>;
    // Each column is given as a title and a width.
    EXPECT_EQ(titles(app.fileList), (Cols{{"No", 500}, {"File", 2600}, {"Size", 1000}}));
    EXPECT_EQ(titles(app.errorList), (Cols{{"No", 500}, {"File", 2000}, {"Error", 4700}}));
    EXPECT_EQ(titles(app.checkedList), (Cols{{"No", 500}, {"File", 4000}}));
    EXPECT_EQ(app.fileList.columns[2].align, Align::Right);
    EXPECT_EQ(app.fileList.columns[0].align, Align::Left);

    EXPECT_EQ(app.otherErrorsBox.value, "");
    EXPECT_TRUE(app.checkButton.visible);
    EXPECT_FALSE(app.abortButton.visible);
    EXPECT_EQ(app.driveList.selected, 0);
    // The fixed drive C is passed over and the optical drive E becomes the disc root.
    EXPECT_EQ(app.form.state().discRoot, "E:\\");
    EXPECT_EQ(app.settings.appTitle, "Velloran");
    EXPECT_EQ(app.settings.blockSize, 512);
    EXPECT_FALSE(app.settings.rescueMode);
    EXPECT_EQ(app.settings.rescueFolder, "");
    EXPECT_FALSE(app.form.abortRequested());
    EXPECT_TRUE(app.form.state().folderQueue.empty());
    EXPECT_TRUE(app.form.state().listedFiles.empty());

    // The rescue dialog is loaded but hidden, its box unticked.
    ASSERT_TRUE(app.dialogs.rescueDialog);
    EXPECT_FALSE(app.dialogs.rescueDialog->visible);
    EXPECT_EQ(app.dialogs.rescueDialog->rescueModeBox.value, 0);
}

TEST(Startup, RunsItsStepsInOrder)
{
    FakeApp app;
    app.files.addDrive('D', DriveType::Optical);
    app.form.start();
    std::vector<std::string> order;
    // rfind with position 0 is a starts-with test, keeping only the calls whose order this test
    // checks.
    for (const auto& e : app.log.entries)
        if (e.rfind("fileList.", 0) == 0 || e.rfind("errorList.", 0) == 0 ||
            e.rfind("checkedList.", 0) == 0 || e.rfind("driveList.select", 0) == 0 ||
            e.rfind("rescueDialog.rescueModeBox", 0) == 0 || e.rfind("otherErrorsBox.", 0) == 0)
            order.push_back(e);
    // The rescue box is set to 0 twice during startup, and both calls must appear.
    const std::vector<std::string> expected = {
        "fileList.addColumn No 500",
        "fileList.addColumn File 2600",
        "fileList.addColumn Size 1000",
        "driveList.select 0",
        "errorList.addColumn No 500",
        "errorList.addColumn File 2000",
        "errorList.addColumn Error 4700",
        "rescueDialog.rescueModeBox.setState 0",
        "rescueDialog.rescueModeBox.setState 0",
        "checkedList.addColumn No 500",
        "checkedList.addColumn File 4000",
        "otherErrorsBox.setText ",
    };
    EXPECT_EQ(order, expected);
}

TEST(Shutdown, ClosesTheWindowsInOrderOnce)
{
    for (const bool byMenu : {true, false}) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical);
        app.form.start();
        app.form.openBlockSizeDialog();
        app.form.openChecksumDialog();
        app.form.openAbout();
        // Clears the log so that only the shutdown calls are compared.
        app.log.entries.clear();
        if (byMenu)
            app.form.quit();
        else
            app.window.close();  // the close box
        // By the close box the main window is already closing when shutdown begins.
        std::vector<std::string> expected = {"host.closeAbout",           "mainWindow.close",
                                             "host.closeBlockSizeDialog", "blockSizeDialog.close",
                                             "host.closeChecksumDialog",  "checksumDialog.close",
                                             "host.closeRescueDialog",    "rescueDialog.close"};
        // Through the close box the main window closes first, before the about window.
        if (!byMenu)
            std::swap(expected[0], expected[1]);
        EXPECT_EQ(app.log.entries, expected) << (byMenu ? "menu" : "close box");
        EXPECT_TRUE(app.dialogs.blockSizeDialog->window.closed);
        EXPECT_TRUE(app.dialogs.checksumDialog->window.closed);
        // The about window is tracked by a flag, not by a window object.
        EXPECT_FALSE(app.dialogs.aboutOpen);
    }
}

TEST(MainWindow, SmallHandlers)
{
    FakeApp app;
    app.files.addDrive('D', DriveType::Optical);
    app.form.start();
    app.log.entries.clear();
    // With no run in progress there is nothing to stop, and nothing is shown.
    app.form.requestAbort();
    EXPECT_FALSE(app.form.abortRequested());
    EXPECT_TRUE(app.log.entries.empty());

    app.form.openBlockSizeDialog();
    app.form.openRescueDialog();
    app.form.openAbout();
    // Each opener goes through the host, in the order called.
    EXPECT_EQ(app.log.matching("host."),
              (std::vector<std::string>{"host.showBlockSizeDialog", "host.showRescueDialog",
                                        "host.showAbout"}));
}
