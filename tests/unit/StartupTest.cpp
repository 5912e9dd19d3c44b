#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

TEST(Startup, LeavesTheDocumentedState)
{
    FakeApp app;
    app.files.addDrive('C', DriveTypeFixed);
    app.files.addDrive('E', DriveTypeOptical, true, "PHOTOS");
    app.form.Form_Load();

    auto titles = [](const FakeListView& v) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& c : v.columns)
            out.emplace_back(c.title, c.width);
        return out;
    };
    using Cols = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(titles(app.ListView1), (Cols{{"No", 500}, {"File", 2600}, {"Size", 1000}}));
    EXPECT_EQ(titles(app.ListView2), (Cols{{"No", 500}, {"File", 2000}, {"Error", 4700}}));
    EXPECT_EQ(titles(app.ListView3), (Cols{{"No", 500}, {"File", 4000}}));
    EXPECT_EQ(app.ListView1.columns[2].align, Align::Right);
    EXPECT_EQ(app.ListView1.columns[0].align, Align::Left);

    EXPECT_EQ(app.Text1.value, "");
    EXPECT_TRUE(app.Command1.visible);
    EXPECT_FALSE(app.Command4.visible);
    EXPECT_EQ(app.List1.selected, 0);
    EXPECT_EQ(app.form.state().FolderList[1], "E:\\");
    EXPECT_EQ(app.settings.AppTitle, "Velloran");
    EXPECT_EQ(app.settings.ReadByteSize, 512);
    EXPECT_FALSE(app.settings.RescueMode);
    EXPECT_EQ(app.settings.RescueFolder, "");
    EXPECT_FALSE(app.form.state().AbortFlag);
    EXPECT_EQ(app.form.state().FileCount, 0);

    // The rescue dialog is loaded but hidden, its box unticked.
    ASSERT_TRUE(app.dialogs.form3);
    EXPECT_FALSE(app.dialogs.form3->visible);
    EXPECT_EQ(app.dialogs.form3->Check1.value, 0);
}

TEST(Startup, RunsItsStepsInOrder)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical);
    app.form.Form_Load();
    std::vector<std::string> order;
    for (const auto& e : app.log.entries)
        if (e.rfind("ListView", 0) == 0 || e.rfind("List1.select", 0) == 0 ||
            e.rfind("Form3.Check1", 0) == 0 || e.rfind("Text1.", 0) == 0)
            order.push_back(e);
    const std::vector<std::string> expected = {
        "ListView1.addColumn No 500",   "ListView1.addColumn File 2600",
        "ListView1.addColumn Size 1000", "List1.select 0",
        "ListView2.addColumn No 500",   "ListView2.addColumn File 2000",
        "ListView2.addColumn Error 4700", "Form3.Check1.setState 0",
        "Form3.Check1.setState 0",      "ListView3.addColumn No 500",
        "ListView3.addColumn File 4000", "Text1.setText ",
    };
    EXPECT_EQ(order, expected);
}

TEST(Shutdown, ClosesTheWindowsInOrderOnce)
{
    for (const bool byMenu : {true, false}) {
        FakeApp app;
        app.files.addDrive('D', DriveTypeOptical);
        app.form.Form_Load();
        app.form.READBYTEF_Click();
        app.form.VER_Click();
        app.log.entries.clear();
        if (byMenu)
            app.form.END_Click();
        else
            app.window.close();  // the close box
        // By the close box the main window is already closing when shutdown begins.
        std::vector<std::string> expected = {"host.closeAbout", "Form1.close",
                                             "host.closeForm2", "Form2.close",
                                             "host.closeForm3", "Form3.close"};
        if (!byMenu)
            std::swap(expected[0], expected[1]);
        EXPECT_EQ(app.log.entries, expected) << (byMenu ? "END" : "close box");
        EXPECT_TRUE(app.dialogs.form2->window.closed);
        EXPECT_FALSE(app.dialogs.aboutOpen);
    }
}

TEST(MainWindow, SmallHandlers)
{
    FakeApp app;
    app.files.addDrive('D', DriveTypeOptical);
    app.form.Form_Load();
    app.log.entries.clear();
    app.form.ListView1_Click();
    EXPECT_TRUE(app.log.entries.empty());

    app.form.Command4_Click();
    EXPECT_TRUE(app.form.state().AbortFlag);
    EXPECT_TRUE(app.log.entries.empty());

    app.form.READBYTEF_Click();
    app.form.RESCUEM_Click();
    app.form.VER_Click();
    EXPECT_EQ(app.log.matching("host."),
              (std::vector<std::string>{"host.showForm2", "host.showForm3", "host.showAbout"}));
}
