#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

constexpr const char* kTail =
    " の次のファイルの取得エラーが発生しました。リードチェックできないファイルが存在するかもしれません\r\n";

std::string line(int code, const std::string& folder, const std::string& name)
{
    return std::to_string(code) + " ファイルリスト作成中に、フォルダ " + folder + " " + name + kTail;
}

struct Listing : ::testing::Test {
    FakeApp app;
    void SetUp() override { app.files.addDrive('D', DriveTypeOptical, true, "DISC"); }
    void run()
    {
        app.form.start();
        app.form.startCheck();
    }
    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> out;
        for (int r = 1; r <= app.fileList.rowCount(); ++r)
            out.push_back(app.fileList.cell(r, c));
        return out;
    }
};

}  // namespace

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

    EXPECT_EQ(column(1), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"D:\\x", "D:\\y", "D:\\A\\p", "D:\\B\\r",
                                                   "D:\\A\\C\\q"}));
    const RunState& s = app.form.state();
    EXPECT_EQ(s.folderQueue[1], "D:\\");
    EXPECT_EQ(s.folderQueue[2], "D:\\A\\");
    EXPECT_EQ(s.folderQueue[3], "D:\\B\\");
    EXPECT_EQ(s.folderQueue[4], "D:\\A\\C\\");
    EXPECT_EQ(s.folderTail, 5);
    EXPECT_EQ(s.fileCount, 5);
    EXPECT_EQ(s.totalBytes, 15);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(s.filePaths[k], app.fileList.cell(k, 2));
    EXPECT_EQ(s.fileSizes[5], 4);
    EXPECT_EQ(app.otherErrorsBox.value, "");
}

TEST_F(Listing, ShowsNumbersAndSizesAndListsEveryKindOfFile)
{
    app.files.addFile("D:\\empty", 0);
    app.files.addFile("D:\\big", 1234567, AttrReadOnly);
    app.files.addFile("D:\\.hidden", 1000, AttrHidden);
    app.files.addFile("D:\\sys", 5, AttrSystem | AttrHidden);
    app.files.addFolder("D:\\dir\\", AttrHidden);
    app.files.addFile("D:\\dir\\inner", 7);
    run();
    EXPECT_EQ(column(3), (std::vector<std::string>{"0", "1,234,567", "1,000", "5", "7"}));
    EXPECT_EQ(column(2).back(), "D:\\dir\\inner");
    // "." and ".." of the subfolder's folder pass are screened out.
    EXPECT_EQ(app.form.state().folderTail, 3);
}

TEST_F(Listing, EmptyDiscListsNothing)
{
    run();
    EXPECT_EQ(app.fileList.rowCount(), 0);
    EXPECT_EQ(app.form.state().fileCount, 0);
    EXPECT_EQ(app.form.state().totalBytes, 0);
    EXPECT_EQ(app.otherErrorsBox.value, "");
    ASSERT_EQ(app.messages.shown.size(), 1u);
    EXPECT_EQ(app.messages.shown[0].first, "正常に終了しました");
}

TEST_F(Listing, SizesPastTwoGibibytesAddUpWithoutFailures)
{
    const std::int64_t big = 3LL * 1024 * 1024 * 1024 / 2;  // 1.5 GiB
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        app.files.addFile(name, big);
    app.form.start();
    app.settings.blockSize = 64 * 1024 * 1024;  // keep the fake reads few
    app.form.startCheck();
    EXPECT_EQ(app.form.state().totalBytes, 3 * big);
    EXPECT_EQ(app.fileList.cell(1, 3), "1,610,612,736");
    EXPECT_EQ(app.byteCountLabel.caption, "ファイルサイズ: 4,831,838,208/4,831,838,208");
    EXPECT_EQ(app.otherErrorsBox.value, "");
}

TEST_F(Listing, UnreadableFolderGivesTwoLinesAndTheListingGoesOn)
{
    app.files.addFolder("D:\\bad\\");
    app.files.addFile("D:\\bad\\lost", 1);
    app.files.addFolder("D:\\good\\");
    app.files.addFile("D:\\good\\kept", 1);
    app.files.failOn(FakeFileServices::Op::FirstEntry, "D:\\bad\\", 5);
    run();
    EXPECT_EQ(app.otherErrorsBox.value, line(5, "D:\\bad\\", "") + line(5, "D:\\bad\\", ""));
    EXPECT_EQ(column(2), (std::vector<std::string>{"D:\\good\\kept"}));
}

TEST_F(Listing, FailuresOfOneEntry)
{
    struct Case {
        const char* what;
        std::function<void(FakeFileServices&)> fail;
        std::string text;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"next entry of the file pass ends the pass",
         [](FakeFileServices& f) { f.failOn(FakeFileServices::Op::NextEntry, "D:\\", 5, 1); },
         line(5, "D:\\", "a"),
         {"D:\\a", "D:\\sub\\s"}},
        {"a name the platform cannot write is skipped alone",
         [](FakeFileServices& f) { f.failEntry("D:\\", MaskFiles, 1, 84); },
         line(84, "D:\\", "a"),
         {"D:\\a", "D:\\c", "D:\\sub\\s"}},
        {"a file whose size cannot be had is left out",
         [](FakeFileServices& f) { f.failOn(FakeFileServices::Op::FileLength, "D:\\b", 13); },
         line(13, "D:\\", "b"),
         {"D:\\a", "D:\\c", "D:\\sub\\s"}},
        {"a folder whose attributes cannot be had is not queued",
         [](FakeFileServices& f) { f.failOn(FakeFileServices::Op::Attributes, "D:\\sub", 13); },
         line(13, "D:\\", "sub"),
         {"D:\\a", "D:\\b", "D:\\c"}},
    };
    for (const auto& c : cases) {
        FakeApp app;
        app.files.addDrive('D', DriveTypeOptical);
        app.files.addFile("D:\\a", 1);
        app.files.addFile("D:\\b", 2);
        app.files.addFile("D:\\c", 3);
        app.files.addFolder("D:\\sub\\");
        app.files.addFile("D:\\sub\\s", 4);
        c.fail(app.files);
        app.form.start();
        app.form.startCheck();
        EXPECT_EQ(app.otherErrorsBox.value, c.text) << c.what;
        std::vector<std::string> listed;
        for (int k = 1; k <= app.form.state().fileCount; ++k) {
            listed.push_back(app.form.state().filePaths[k]);
            EXPECT_EQ(app.fileList.cell(k, 2), listed.back()) << c.what;
            EXPECT_EQ(app.fileList.cell(k, 1), std::to_string(k)) << c.what;
        }
        EXPECT_EQ(listed, c.listed) << c.what;
        EXPECT_EQ(app.fileList.rowCount(), app.form.state().fileCount) << c.what;
    }
}

TEST_F(Listing, YieldsAfterEachFileAndBeforeEachSubfolderIsQueued)
{
    app.files.addFile("D:\\a", 1);
    app.files.addFolder("D:\\S\\");
    app.files.addFile("D:\\b", 1);
    app.form.start();
    app.log.entries.clear();
    app.form.startCheck();
    std::vector<std::string> seen;
    for (const auto& e : app.log.entries) {
        if (e.rfind("Yield.", 0) == 0)
            seen.push_back("yield");
        else if (e.rfind("firstEntry", 0) == 0 || e.rfind("nextEntry", 0) == 0 ||
                 e.rfind("attributes", 0) == 0)
            seen.push_back(e);
        if (e.rfind("abortButton.show", 0) == 0)
            break;
    }
    const std::vector<std::string> expected = {
        "firstEntry D:\\ 7", "nextEntry D:\\", "yield", "nextEntry D:\\", "yield",
        "firstEntry D:\\ 16", "attributes D:\\a", "nextEntry D:\\", "attributes D:\\S",
        "yield", "nextEntry D:\\", "attributes D:\\b", "nextEntry D:\\",
        "firstEntry D:\\S\\ 7", "firstEntry D:\\S\\ 16", "nextEntry D:\\S\\",
        "nextEntry D:\\S\\",
    };
    EXPECT_EQ(seen, expected);
}

TEST(ListingLimits, FileLimit)
{
    // Exactly 100,000 files, then one more in a subfolder.
    for (const bool oneMore : {false, true}) {
        FakeApp app;
        app.log.enabled = false;
        app.files.addDrive('D', DriveTypeOptical);
        for (int i = 0; i < TableSize; ++i)
            app.files.addFile("D:\\f" + std::to_string(i), 0);
        if (oneMore)
            app.files.addFile("D:\\later\\extra", 0);
        app.form.start();
        app.form.startCheck();
        EXPECT_EQ(app.form.state().fileCount, TableSize);
        EXPECT_EQ(app.form.state().filePaths[TableSize], "D:\\f99999");
        EXPECT_EQ(app.fileList.rowCount(), TableSize + (oneMore ? 1 : 0));
        std::vector<std::string> messages;
        for (const auto& m : app.messages.shown)
            messages.push_back(m.first);
        if (oneMore) {
            EXPECT_EQ(app.fileList.cell(TableSize + 1, 1), "100001");
            EXPECT_EQ(messages, (std::vector<std::string>{"ファイルの数が10万を超えました",
                                                          "正常に終了しました"}));
        } else {
            EXPECT_EQ(messages, (std::vector<std::string>{"正常に終了しました"}));
        }
        // The run checks what was listed.
        EXPECT_EQ(app.checkedList.rowCount(), TableSize);
    }
}

TEST_F(Listing, FolderLimitEndsTheListingRightAfterTheLastEntryIsFilled)
{
    app.log.enabled = false;
    app.files.addFile("D:\\rootfile", 1);
    for (int i = 0; i < TableSize - 1; ++i) {
        app.files.addFolder("D:\\d" + std::to_string(i) + "\\");
        if (i == 0)
            app.files.addFile("D:\\d0\\inner", 1);
    }
    run();
    EXPECT_EQ(app.form.state().folderTail, TableSize + 1);
    EXPECT_EQ(app.form.state().folderQueue[TableSize], "D:\\d99998\\");
    EXPECT_EQ(app.messages.shown.front().first, "フォルダの数が10万を超えました");
    EXPECT_EQ(app.form.state().fileCount, 1);
    EXPECT_EQ(app.fileList.cell(1, 2), "D:\\rootfile");
}

TEST_F(Listing, RefreshingTheDriveListMeanwhileLosesNoFile)
{
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        app.files.addFile(name, 1);
    app.yield.at(1, [this] { app.form.refreshDrives(); });
    run();
    EXPECT_EQ(column(2), (std::vector<std::string>{"D:\\a", "D:\\b", "D:\\c"}));
    EXPECT_EQ(app.driveList.items, (std::vector<std::string>{"D:\\DISC"}));
}

TEST_F(Listing, CannotBeStartedTwice)
{
    app.files.addFile("D:\\a", 1);
    app.files.addFile("D:\\b", 1);
    // A click on the still-shown check button while the disc is being listed.
    app.yield.at(1, [this] { app.form.startCheck(); });
    run();
    EXPECT_EQ(app.log.matching("fileList.clear").size(), 1u);
    EXPECT_EQ(app.checkedList.rowCount(), 2);
    EXPECT_EQ(app.messages.shown.size(), 1u);
}
