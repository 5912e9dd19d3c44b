/*
 * Checks how ErrorRecorder::record turns a failure code into output according to context.phase.
 * Failures while Listing or Preparing append a fixed note to otherErrorsBox and leave the counters
 * alone. Every later phase adds a numbered row to errorList with the current file's shared path
 * and a phase-specific text, scrolls to that row, increments errorCount and sets
 * currentFileFailed. The recorder reads the RunState's listed files through context.currentFile, a
 * 1-based index.
 */
#include <gtest/gtest.h>

#include <memory>

#include "check/ErrorRecorder.h"
#include "fakes/FakeViews.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

struct Recording : ::testing::Test {
    RunState state;
    RunContext context;
    FakeListView errorList{"errorList", nullptr};
    FakeTextBox otherErrorsBox{"otherErrorsBox", nullptr};
    ErrorRecorder recorder{state, context, errorList, otherErrorsBox};

    void SetUp() override
    {
        // File 1 has 1000 bytes and file 2 has zero bytes, so a 512-byte block size gives file 1
        // two blocks.
        state.listedFiles = {{std::make_shared<const std::string>("D:\\DOCS\\A.TXT"), 1000},
                             {std::make_shared<const std::string>("D:\\EMPTY"), 0}};
        context.currentFile = 1;
        context.blockSize = 512;
    }
};

}  // namespace

TEST_F(Recording, RoutesByThePhaseInEffect)
{
    struct Case {
        Phase phase;
        std::int32_t file;
        std::int64_t block;
        std::string text;  // empty: a note in otherErrorsBox instead of a row
    };
    // The Opening phase gives the open error for file 1 but the generic coded text for file 2, the
    // zero-byte entry. A read error names the block's byte range, block*512 to block*512+511 with
    // thousands separators: block 3 gives 1,536 to 2,047.
    const Case cases[] = {
        {Phase::Listing, 1, 0, ""},
        {Phase::Preparing, 1, 0, ""},
        {Phase::Opening, 1, 0, "オープンエラー "},
        {Phase::Opening, 2, 0, "その他のエラー (21)"},
        {Phase::Opened, 1, 0, "その他のエラー (21)"},
        {Phase::BeforeBlock, 1, 1, "その他のエラー (21)"},
        {Phase::ReadingBlock, 1, 0, "リードエラー 0～511の間にエラーあり"},
        {Phase::ReadingBlock, 1, 3, "リードエラー 1,536～2,047の間にエラーあり"},
        // The last, shorter block of a 1000-byte file: the range passes the file's end.
        {Phase::ReadingBlock, 1, 1, "リードエラー 512～1,023の間にエラーあり"},
        {Phase::AfterBlock, 1, 1, "その他のエラー (21)"},
    };
    for (const auto& c : cases) {
        // Each case copies the fixture's files and gets a fresh context and views. bytesDone is
        // set to 77 to show that recording leaves it untouched.
        RunState state = this->state;
        RunContext context;
        context.phase = c.phase;
        context.currentFile = c.file;
        context.currentBlock = c.block;
        context.blockSize = 512;
        context.bytesDone = 77;
        FakeListView view{"errorList", nullptr};
        FakeTextBox text{"otherErrorsBox", nullptr};
        ErrorRecorder(state, context, view, text).record(21);

        const int what = static_cast<int>(c.phase);
        if (c.text.empty()) {
            EXPECT_EQ(text.value, "ファイルリスト作成中にエラーが発生しました") << what;
            EXPECT_EQ(view.rowCount(), 0) << what;
            EXPECT_EQ(context.errorCount, 0) << what;
            EXPECT_FALSE(context.currentFileFailed) << what;
            continue;
        }
        ASSERT_EQ(view.rowCount(), 1) << what;
        EXPECT_EQ(view.cell(1, 1), "1") << what;
        // The row shows the stored path itself, not a copy.
        const SharedText& stored = state.listedFiles[static_cast<std::size_t>(c.file - 1)].path;
        EXPECT_EQ(view.sharedCell(1, 2), stored) << what;
        EXPECT_EQ(view.cell(1, 2), *stored) << what;
        EXPECT_EQ(view.cell(1, 3), c.text) << what;
        EXPECT_EQ(view.scrolledTo, 1) << what;
        EXPECT_EQ(context.errorCount, 1) << what;
        EXPECT_TRUE(context.currentFileFailed) << what;
        EXPECT_EQ(context.currentBlock, c.block) << what;
        EXPECT_EQ(context.currentFile, c.file) << what;
        EXPECT_EQ(context.bytesDone, 77) << what;
        EXPECT_EQ(text.value, "") << what;
    }
}

TEST_F(Recording, NotesFollowTheListingsLinesOnOneLine)
{
    // The box already ends with a line break. Each note is appended with no break of its own, so
    // two notes run together on one line.
    otherErrorsBox.value = "5 ファイルリスト作成中に、フォルダ D:\\X\\  の次の...\r\n";
    const std::string before = otherErrorsBox.value;
    context.phase = Phase::Preparing;
    recorder.record(1);
    recorder.record(2);
    EXPECT_EQ(otherErrorsBox.value, before + "ファイルリスト作成中にエラーが発生しました" +
                                        "ファイルリスト作成中にエラーが発生しました");
}

TEST_F(Recording, NumbersRowsWithoutSeparators)
{
    context.phase = Phase::Opened;
    // Row numbers have no separators, unlike the byte ranges in read errors: row 1000 is "1000".
    for (int i = 0; i < 1000; ++i)
        recorder.record(5);
    EXPECT_EQ(errorList.cell(1, 1), "1");
    EXPECT_EQ(errorList.cell(1000, 1), "1000");
    EXPECT_EQ(context.errorCount, 1000);
    EXPECT_EQ(errorList.scrolledTo, 1000);
}

TEST_F(Recording, FailureAfterTheLastFileNamesNoFile)
{
    context.phase = Phase::AfterBlock;
    // A row is still added. Its path cell is empty and holds no shared text, because index 3 names
    // no listed file.
    context.currentFile = 3;  // past the listed files, as after a loop that ran to its end
    recorder.record(9);
    EXPECT_EQ(errorList.cell(1, 2), "");
    EXPECT_FALSE(errorList.sharedCell(1, 2));
    EXPECT_EQ(errorList.cell(1, 3), "その他のエラー (9)");
}
