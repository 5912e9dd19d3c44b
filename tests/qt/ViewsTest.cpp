/*
 * Tests the Qt adapters behind the program's view interfaces, most of which hold changes until a
 * FrameScheduler frame applies them to the widget. The list view tests check row bursts, shared
 * text references, selection and scrolling, and header widths. The scheduler test checks frame
 * timing on a set clock. Other tests check the progress bar's per mille scale, the text boxes'
 * byte-based carets and frame-sized appends, the list box's click handler and the check box's
 * three states. The list adapter takes one-based rows and columns while Qt's model is zero-based,
 * so setCell(3, 2, ...) shows at model index (2, 1).
 */
#include <memory>
#include <string>
#include <utility>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/qt/FrameScheduler.h"
#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtLineTextBox.h"
#include "platform/qt/QtListBox.h"
#include "platform/qt/QtListView.h"
#include "platform/qt/QtPlainTextBox.h"
#include "platform/qt/QtProgressBar.h"

namespace velloran {
namespace {

class ListViewTest : public ::testing::Test {
protected:
    // `view` and `scheduler` are declared before `list`, so both exist when the adapter is
    // constructed.
    ListViewTest() : list(&view, scheduler)
    {
        list.addColumn("No", 500, Align::Left);
        list.addColumn("File", 2600, Align::Left);
        list.addColumn("Size", 1000, Align::Right);
        view.resize(300, 200);
        view.show();
    }

    // As the listing does, the path shared with the run's state.
    void addRows(int count)
    {
        for (int n = 1; n <= count; ++n) {
            // addRow returns the new row's one-based number, so after 100,000 rows the next is
            // 100,001.
            const int row = list.addRow();
            list.setCell(row, 1, std::to_string(n));
            list.setCell(row, 2, pathOf(n));
            list.setCell(row, 3, std::to_string(n * 10));
        }
    }

    static SharedText pathOf(int n)
    {
        return std::make_shared<const std::string>("E:\\DIR\\ファイル" + std::to_string(n) +
                                                   ".TXT");
    }

    QString shown(int row, int column)
    {
        return view.model()->index(row, column).data().toString();
    }

    QTreeView view;
    FrameScheduler scheduler;
    QtListView list;
};

TEST_F(ListViewTest, BurstOfRowsCountsAtOnceAndReachesTheViewInOrder)
{
    constexpr int Rows = 100000;
    addRows(Rows);
    const int last = list.addRow();
    EXPECT_EQ(last, Rows + 1);
    EXPECT_EQ(list.rowCount(), Rows + 1) << "counted before it is shown";
    EXPECT_EQ(list.model().text(Rows, 2), "E:\\DIR\\ファイル100000.TXT");
    // Until the event loop runs, the widget may not yet have all the rows that were already
    // counted.
    EXPECT_LE(view.model()->rowCount(), Rows);
    // Back in the event loop, the waiting rows reach the widget at its next paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->rowCount() == Rows + 1; }, 5000));
    for (int row : {0, 1, 49999, Rows - 1}) {
        EXPECT_EQ(shown(row, 0), QString::number(row + 1));
        EXPECT_EQ(shown(row, 1), QStringLiteral("E:\\DIR\\ファイル%1.TXT").arg(row + 1));
        EXPECT_EQ(shown(row, 2), QString::number((row + 1) * 10));
    }
    // A cell rewritten after its row is shown is shown too.
    list.setCell(3, 2, "changed");
    // A flush on demand applies the rewritten cell without waiting for the event loop.
    scheduler.flush();
    EXPECT_EQ(shown(2, 1), QStringLiteral("changed"));

    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    scheduler.flush();
    // A cleared list empties the widget at the next frame.
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(ListViewTest, SharedTextIsShownByReferenceUntilReplacedOrCleared)
{
    const SharedText path = std::make_shared<const std::string>("E:\\長い名前\\ファイル.TXT");
    // Baseline taken before any cell holds the pointer.
    const long unshared = path.use_count();
    for (int n = 1; n <= 2; ++n)
        list.setCell(list.addRow(), 2, path);
    list.setCell(1, 3, path);
    // Three cells hold the text: column 2 of rows 1 and 2, and column 3 of row 1.
    EXPECT_EQ(path.use_count(), unshared + 3) << "one reference per cell, no copy";
    scheduler.flush();
    const std::pair<int, int> sharedCells[] = {{0, 1}, {1, 1}, {0, 2}};
    for (const auto& [row, column] : sharedCells)
        EXPECT_EQ(shown(row, column), QStringLiteral("E:\\長い名前\\ファイル.TXT"));
    EXPECT_EQ(list.model().text(2, 2), *path);

    // A cell given another text lets go of the shared one; null shows nothing.
    list.setCell(1, 3, "1,000");
    list.setCell(2, 2, SharedText());
    // Only column 2 of row 1, shown at (0, 1), still holds the pointer, hence one reference above
    // the baseline.
    EXPECT_EQ(path.use_count(), unshared + 1);
    scheduler.flush();
    EXPECT_EQ(shown(0, 2), QStringLiteral("1,000"));
    EXPECT_EQ(shown(1, 1), QString());
    EXPECT_EQ(shown(0, 1), QStringLiteral("E:\\長い名前\\ファイル.TXT"));

    list.clear();
    EXPECT_EQ(path.use_count(), unshared);
}

TEST_F(ListViewTest, LatestSelectionAndScrollAreApplied)
{
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    addRows(2000);
    // Only the latest of several selections and scrolls is applied: select(1500) becomes the
    // selected view row 1,499, which is also scrolled into sight.
    list.select(3);
    list.select(1500);
    list.scrollIntoView(10);
    list.scrollIntoView(1500);
    scheduler.flush();

    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 1499);
    const QRect rowRect = view.visualRect(view.model()->index(1499, 0));
    EXPECT_TRUE(view.viewport()->rect().contains(rowRect.center()));
}

TEST_F(ListViewTest, HeaderHasTheColumnsInPixels)
{
    const auto* model = view.model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Size"));
    EXPECT_TRUE(Qt::Alignment(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                Qt::AlignRight);
    EXPECT_TRUE(Qt::Alignment(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                Qt::AlignLeft);
    // Widths are given at 1,440 units per inch: at 96 dpi, 2,600 gives 173 pixels.
    EXPECT_EQ(view.header()->sectionSize(1), qRound(2600 * view.logicalDpiX() / 1440.0));
}

// The frame's timing on a clock the test sets: a frame comes when control returns to the event
// loop, or once the paint interval since the last one has passed; a flush on demand comes at once.
TEST(FrameSchedulerTest, AFrameComesAtOnceOrOnceThePaintIntervalHasPassed)
{
    using namespace std::chrono_literals;
    FrameScheduler::Clock::time_point now{};
    // The scheduler reads the time from this lambda, so the test moves time by setting `now`.
    FrameScheduler scheduler([&] { return now; });
    int flushes = 0;
    scheduler.addFlusher([&] { ++flushes; });
    EXPECT_EQ(scheduler.pendingFrameMs(), -1);

    scheduler.requestFlush();
    EXPECT_EQ(scheduler.pendingFrameMs(), 0) << "the first frame waits for nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushes == 1; }, 5000));

    struct Case {
        std::chrono::milliseconds later;
        int waits;
    };
    // The waits fit a 30 ms interval measured from the last frame: 10 ms later leaves 20, 29 ms
    // leaves 1, and 30 ms or more leaves 0.
    const Case cases[] = {{0ms, 30}, {10ms, 20}, {29ms, 1}, {30ms, 0}, {500ms, 0}};
    for (const Case& c : cases) {
        // Each case measures from the previous case's flush, which ran at this `now`.
        const FrameScheduler::Clock::time_point flushed = now;
        now = flushed + c.later;
        scheduler.requestFlush();
        EXPECT_EQ(scheduler.pendingFrameMs(), c.waits) << c.later.count();
        scheduler.requestFlush();
        EXPECT_EQ(scheduler.pendingFrameMs(), c.waits) << "asked twice, one frame";
        // On demand: at once, and the frame asked for is no longer owed.
        const int before = flushes;
        scheduler.flush();
        EXPECT_EQ(flushes, before + 1);
        EXPECT_EQ(scheduler.pendingFrameMs(), -1);
    }
}

TEST(ProgressBarTest, ShowsPerMilleWithoutText)
{
    struct Case {
        double value;
        int perMille;
    };
    // A bar shows full only at 100: the last block of a file of 2,000 blocks is 99.95.
    const Case cases[] = {{0, 0},        {33.3333, 333}, {50, 500},   {66.67, 666}, {99.95, 999},
                          {99.999, 999}, {100, 1000},    {250, 1000}, {-5, 0}};
    FrameScheduler scheduler;
    QProgressBar bar;
    QtProgressBar adapter(&bar, scheduler);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 1000);
    EXPECT_FALSE(bar.isTextVisible());
    EXPECT_FALSE(bar.format().contains(QStringLiteral("%v")));
    for (const Case& c : cases) {
        adapter.setValue(c.value);
        scheduler.flush();
        EXPECT_EQ(bar.value(), c.perMille) << c.value;
    }
    adapter.setValue(10);
    // 10 would be 100 per mille, yet the bar still shows the last flushed 0.
    EXPECT_EQ(bar.value(), 0) << "applied at the next frame, not at once";
}

TEST(TextBoxTest, MultiLineKeepsTheExactTextAndCountsBytes)
{
    FrameScheduler scheduler;
    QPlainTextEdit edit;
    QtPlainTextBox box(&edit, scheduler);
    box.setText("エラー 1\r\n");
    // text() is UTF-8, so its size is a byte count and puts the caret at the very end.
    box.setCaret(static_cast<int>(box.text().size()));
    box.insertAtCaret("E:\\ディスク 2\r\n");
    box.setCaret(0);
    box.insertAtCaret(">");
    EXPECT_EQ(box.text(), ">エラー 1\r\nE:\\ディスク 2\r\n");
    scheduler.flush();
    // The widget shows line breaks as \n, while text() keeps the \r\n it was given.
    EXPECT_EQ(edit.toPlainText(), QStringLiteral(">エラー 1\nE:\\ディスク 2\n"));
    // Byte offset 1 follows the one-byte ">", so it is character position 1 in the widget.
    EXPECT_EQ(edit.textCursor().position(), 1);
    box.setText("");
    scheduler.flush();
    EXPECT_TRUE(edit.toPlainText().isEmpty());
}

// Lines added at the end reach the widget as appends (nothing shown is ever replaced), a bounded
// part per frame, and all of it when the views are flushed on demand; a CR LF split between two
// flushes is still one line break.
TEST(TextBoxTest, AppendedLinesReachTheWidgetAsAppendsAFrameAtATime)
{
    FrameScheduler scheduler;
    QPlainTextEdit edit;
    QtPlainTextBox box(&edit, scheduler);
    std::string expected = "first\r\n";
    box.setText(expected);
    scheduler.flush();
    // Survives appends, but not a replaced text.
    QTextCursor marker(edit.document());
    marker.setPosition(3);

    for (int i = 0; i < 3000; ++i) {
        const std::string line = "84 ファイルリスト作成中に " + std::to_string(i) + "\r\n";
        box.append(line);
        expected += line;
    }
    // The first frame the event loop brings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.toPlainText().size() > 7; }, 5000));
    const QByteArray firstFrame = edit.toPlainText().toUtf8();
    EXPECT_GT(firstFrame.size(), 6);
    // One frame adds at most FrameBytes beyond the six bytes of "first\n".
    EXPECT_LE(static_cast<std::size_t>(firstFrame.size()), QtPlainTextBox::FrameBytes + 6);
    // A frame ends on a line break.
    EXPECT_TRUE(firstFrame.endsWith('\n'));

    // The CR ends one flush and the LF starts the next, yet the widget shows a single break.
    box.append("last\r");
    scheduler.flush();
    box.append("\nafter");
    scheduler.flush();
    EXPECT_EQ(box.text(), expected + "last\r\nafter");
    QString shown = QString::fromStdString(expected + "last\nafter");
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(edit.toPlainText(), shown);
    // The marker keeps its place only if the earlier text was never replaced.
    EXPECT_EQ(marker.position(), 3);
    EXPECT_EQ(edit.textCursor().position(), 0);
}

TEST(TextBoxTest, OneLineCaretCountsBytes)
{
    struct Case {
        const char* text;
        int caret;
        const char* expected;
    };
    // 日 takes 3 bytes in UTF-8, so caret 3 falls between the two characters and caret 6 is the
    // end. Carets beyond either end are clamped to it.
    const Case cases[] = {{"日本", 3, "日x本"},
                          {"日本", 0, "x日本"},
                          {"日本", 6, "日本x"},
                          {"ab", 99, "abx"},
                          {"ab", -1, "xab"}};
    QLineEdit edit;
    QtLineTextBox box(&edit);
    for (const Case& c : cases) {
        box.setText(c.text);
        box.setCaret(c.caret);
        box.insertAtCaret("x");
        EXPECT_EQ(box.text(), c.expected) << c.text << " at " << c.caret;
    }
}

TEST(ListBoxTest, SelectionByProgramOrUserRunsTheClickHandlerOnce)
{
    QListWidget widget;
    QtListBox box(&widget);
    int clicks = 0;
    box.setClickHandler([&] { ++clicks; });
    box.addItem("D:\\");
    box.addItem("E:\\ラベル");
    EXPECT_EQ(box.count(), 2);
    // With nothing selected, selectedText() is empty.
    EXPECT_EQ(box.selectedText(), "");
    EXPECT_EQ(clicks, 0);

    box.select(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(box.selectedText(), "E:\\ラベル");

    // A selection change made on the widget itself also runs the handler.
    widget.setCurrentRow(0);  // as the mouse or the arrow keys do
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.selectedText(), "D:\\");

    box.clear();
    // Clearing the list does not run the handler.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.selectedText(), "");
}

TEST(CheckBoxTest, ThreeStates)
{
    QCheckBox widget;
    QtCheckBox box(&widget);
    // The sequence passes through each of the three states and changes between them.
    for (int state : {1, 0, 2, 1}) {
        box.setState(state);
        EXPECT_EQ(box.state(), state);
    }
    box.setState(7);
    // A state of 7 is stored as 2, which the widget shows as partially checked.
    EXPECT_EQ(box.state(), 2);
    EXPECT_EQ(widget.checkState(), Qt::PartiallyChecked);
}

}  // namespace
}  // namespace velloran
