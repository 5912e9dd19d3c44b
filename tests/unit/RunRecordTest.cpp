#include <gtest/gtest.h>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

struct Recorded : ::testing::Test {
    FakeApp app;
    void SetUp() override { app.files.addDrive('D', DriveType::Optical, true, "DISC"); }
    const RunRecord& record() { return app.form.state().lastRun; }
};

struct FileOutcome {
    std::string path;
    FileResult result;
    int code;
    std::int64_t firstByte;
    std::string message;
};

std::vector<FileOutcome> outcomes(const RunRecord& run)
{
    std::vector<FileOutcome> out;
    for (const FileRecord& file : run.files) {
        FileOutcome o{*file.file.path, run.resultOf(file), 0, -1, ""};
        if (file.firstFailure >= 0) {
            const RecordedFailure& f = run.failures[static_cast<std::size_t>(file.firstFailure)];
            o.code = f.code;
            o.firstByte = f.firstByte;
            o.message = f.message;
        }
        out.push_back(o);
    }
    return out;
}

bool operator==(const FileOutcome& a, const FileOutcome& b)
{
    return a.path == b.path && a.result == b.result && a.code == b.code &&
           a.firstByte == b.firstByte && a.message == b.message;
}

void PrintTo(const FileOutcome& o, std::ostream* os)
{
    *os << o.path << " " << static_cast<int>(o.result) << " " << o.code << " " << o.firstByte << " "
        << o.message;
}

}  // namespace

// One run meets every kind of result; the record says what the views show, row for row.
TEST_F(Recorded, EveryKindOfResultAsTheViewsShowIt)
{
    app.files.addFile("D:\\ok", 700);
    app.files.addFile("D:\\unopenable", 10);
    app.files.addFile("D:\\bad", 1000);
    app.files.addFile("D:\\closefails", 5);
    app.files.addFile("D:\\sub\\x", 3);
    app.files.addFolder("D:\\broken\\");
    app.files.breakListing("D:\\broken\\", 0, 7);
    app.files.failOn(FakeFileServices::Op::Open, "D:\\unopenable", 2);
    app.files.failRead("D:\\bad", 600, 600, 5);
    app.form.start();
    app.settings.blockSize = 512;
    int closes = 0;
    app.files.beforeOp = [&](const std::string& op) {
        // Only the fourth file's close fails.
        if (op.rfind("close", 0) == 0 && ++closes == 4)
            app.files.failOn(FakeFileServices::Op::Close, "", 9, 1);
    };
    app.form.startCheck();

    const RunRecord& run = record();
    EXPECT_EQ(run.discRoot, "D:\\");
    EXPECT_EQ(run.discLabel, "DISC");
    EXPECT_EQ(run.blockSize, 512);
    EXPECT_EQ(run.end, RunEnd::Errors);
    EXPECT_LE(run.started, run.ended);
    EXPECT_EQ(
        outcomes(run),
        (std::vector<FileOutcome>{
            {"D:\\ok", FileResult::Ok, 0, -1, ""},
            {"D:\\unopenable", FileResult::OpenError, 2, -1, "オープンエラー "},
            {"D:\\bad", FileResult::ReadError, 5, 512, "リードエラー 512～1,023の間にエラーあり"},
            {"D:\\closefails", FileResult::OtherError, 9, -1, "その他のエラー (9)"},
            {"D:\\sub\\x", FileResult::Ok, 0, -1, ""},
        }));
    ASSERT_EQ(run.failures.size(), static_cast<std::size_t>(app.errorList.rowCount()));
    for (std::size_t i = 0; i < run.failures.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(std::to_string(run.failures[i].number), app.errorList.cell(row, 1));
        EXPECT_EQ(*run.files[static_cast<std::size_t>(run.failures[i].fileNumber - 1)].file.path,
                  app.errorList.cell(row, 2));
        EXPECT_EQ(run.failures[i].message, app.errorList.cell(row, 3));
    }
    EXPECT_EQ(run.failures[1].lastByte, 1023);
    // Both passes over the broken folder fail: two lines, as the box shows them.
    ASSERT_EQ(run.otherErrors.size(), 2u);
    EXPECT_EQ(run.otherErrors[0] + "\r\n" + run.otherErrors[1] + "\r\n", app.otherErrorsBox.text());
}

TEST_F(Recorded, AnAbortedRunLeavesTheRestNotReached)
{
    app.files.addFile("D:\\a", 10);
    app.files.addFile("D:\\b", 10);
    app.files.addFile("D:\\c", 10);
    app.form.start();
    app.checkpoint.every = [&](int) {
        if (app.checkedList.rowCount() == 1)
            app.form.requestAbort();
    };
    app.form.startCheck();
    const RunRecord& run = record();
    EXPECT_EQ(run.end, RunEnd::Aborted);
    ASSERT_EQ(run.files.size(), 3u);
    EXPECT_EQ(run.resultOf(run.files[0]), FileResult::Ok);
    EXPECT_EQ(run.resultOf(run.files[1]), FileResult::NotReached);
    EXPECT_EQ(run.resultOf(run.files[2]), FileResult::NotReached);
}

TEST_F(Recorded, TheSettingsInEffect)
{
    app.files.addFile("D:\\a", 10);
    app.form.start();
    app.settings.blockSize = -4;  // read as the default
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addFolder("C:\\save\\");
    app.acceptRescueFolder("C:\\save\\");
    app.form.startCheck();
    const RunRecord& run = record();
    EXPECT_EQ(run.blockSize, DefaultBlockSize);
    EXPECT_TRUE(run.rescueMode);
    EXPECT_EQ(run.rescueFolder, "C:\\save\\");
    EXPECT_EQ(run.end, RunEnd::Normal);
}
