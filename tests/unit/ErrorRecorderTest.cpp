#include <gtest/gtest.h>

#include "check/ErrorRecorder.h"
#include "fakes/FakeViews.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

struct Recording : ::testing::Test {
    RunState state;
    RunContext context;
    FakeListView ListView2{"ListView2", nullptr};
    FakeTextBox Text1{"Text1", nullptr};
    ErrorRecorder recorder{state, context, ListView2, Text1};

    void SetUp() override
    {
        state.FileCount = 2;
        state.FileList[1] = "D:\\DOCS\\A.TXT";
        state.FileSizes[1] = 1000;
        state.FileList[2] = "D:\\EMPTY";
        state.FileSizes[2] = 0;
        context.FileIndex = 1;
        context.BlockSize = 512;
    }
};

}  // namespace

TEST_F(Recording, RoutesByTheMarkerInEffect)
{
    struct Case {
        StepMarker marker;
        std::int32_t file;
        std::int64_t block;
        std::string text;  // empty: a note in Text1 instead of a row
    };
    const Case cases[] = {
        {StepMarker::Before, 1, 0, ""},
        {StepMarker::Before1, 1, 0, ""},
        {StepMarker::Open, 1, 0, "オープンエラー "},
        {StepMarker::Open, 2, 0, "その他のエラー (21)"},
        {StepMarker::OpenRead, 1, 0, "その他のエラー (21)"},
        {StepMarker::DashRead, 1, 1, "その他のエラー (21)"},
        {StepMarker::Read, 1, 0, "リードエラー 0～511の間にエラーあり"},
        {StepMarker::Read, 1, 3, "リードエラー 1,536～2,047の間にエラーあり"},
        // The last, shorter block of a 1000-byte file: the range passes the file's end.
        {StepMarker::Read, 1, 1, "リードエラー 512～1,023の間にエラーあり"},
        {StepMarker::ReadDash, 1, 1, "その他のエラー (21)"},
    };
    for (const auto& c : cases) {
        RunState state = this->state;
        RunContext context;
        context.Step = c.marker;
        context.FileIndex = c.file;
        context.BlockIndex = c.block;
        context.BlockSize = 512;
        context.BytesDone = 77;
        FakeListView view{"ListView2", nullptr};
        FakeTextBox text{"Text1", nullptr};
        ErrorRecorder(state, context, view, text).record(21);

        const std::string what(markerText(c.marker));
        if (c.text.empty()) {
            EXPECT_EQ(text.value, "ファイルリスト作成中にエラーが発生しました") << what;
            EXPECT_EQ(view.rowCount(), 0) << what;
            EXPECT_EQ(context.ErrorCount, 0) << what;
            EXPECT_FALSE(context.FileError) << what;
            continue;
        }
        ASSERT_EQ(view.rowCount(), 1) << what;
        EXPECT_EQ(view.cell(1, 1), "1") << what;
        EXPECT_EQ(view.cell(1, 2), state.FileList[c.file]) << what;
        EXPECT_EQ(view.cell(1, 3), c.text) << what;
        EXPECT_EQ(view.scrolledTo, 1) << what;
        EXPECT_EQ(context.ErrorCount, 1) << what;
        EXPECT_TRUE(context.FileError) << what;
        EXPECT_EQ(context.BlockIndex, c.block) << what;
        EXPECT_EQ(context.FileIndex, c.file) << what;
        EXPECT_EQ(context.BytesDone, 77) << what;
        EXPECT_EQ(text.value, "") << what;
    }
}

TEST_F(Recording, NotesFollowTheListingsLinesOnOneLine)
{
    Text1.value = "5 ファイルリスト作成中に、フォルダ D:\\X\\  の次の...\r\n";
    const std::string before = Text1.value;
    context.Step = StepMarker::Before1;
    recorder.record(1);
    recorder.record(2);
    EXPECT_EQ(Text1.value, before + "ファイルリスト作成中にエラーが発生しました" +
                               "ファイルリスト作成中にエラーが発生しました");
}

TEST_F(Recording, NumbersRowsWithoutSeparators)
{
    context.Step = StepMarker::OpenRead;
    for (int i = 0; i < 1000; ++i)
        recorder.record(5);
    EXPECT_EQ(ListView2.cell(1, 1), "1");
    EXPECT_EQ(ListView2.cell(1000, 1), "1000");
    EXPECT_EQ(context.ErrorCount, 1000);
    EXPECT_EQ(ListView2.scrolledTo, 1000);
}

TEST_F(Recording, FailureAfterTheLastFileNamesNoFile)
{
    context.Step = StepMarker::ReadDash;
    context.FileIndex = 3;  // past FileCount, as after a loop that ran to its end
    recorder.record(9);
    EXPECT_EQ(ListView2.cell(1, 2), "");
    EXPECT_EQ(ListView2.cell(1, 3), "その他のエラー (9)");
}
