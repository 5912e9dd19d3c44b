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
#include "platform/qt/QtYield.h"

namespace velloran {
namespace {

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest() : list(&view, scheduler)
    {
        list.addColumn("No", 500, Align::Left);
        list.addColumn("File", 2600, Align::Left);
        list.addColumn("Size", 1000, Align::Right);
        view.resize(300, 200);
        view.show();
    }

    // As the listing does: a yield after every row, the path shared with the run's state.
    void addRows(int count)
    {
        QtYield yield(scheduler);
        for (int n = 1; n <= count; ++n) {
            const int row = list.addRow();
            list.setCell(row, 1, std::to_string(n));
            list.setCell(row, 2, pathOf(n));
            list.setCell(row, 3, std::to_string(n * 10));
            yield.yield();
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
    scheduler.flush();
    EXPECT_EQ(shown(2, 1), QStringLiteral("changed"));

    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    scheduler.flush();
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(ListViewTest, SharedTextIsShownByReferenceUntilReplacedOrCleared)
{
    const SharedText path = std::make_shared<const std::string>("E:\\長い名前\\ファイル.TXT");
    const long unshared = path.use_count();
    for (int n = 1; n <= 2; ++n)
        list.setCell(list.addRow(), 2, path);
    list.setCell(1, 3, path);
    EXPECT_EQ(path.use_count(), unshared + 3) << "one reference per cell, no copy";
    scheduler.flush();
    const std::pair<int, int> sharedCells[] = {{0, 1}, {1, 1}, {0, 2}};
    for (const auto& [row, column] : sharedCells)
        EXPECT_EQ(shown(row, column), QStringLiteral("E:\\長い名前\\ファイル.TXT"));
    EXPECT_EQ(list.model().text(2, 2), *path);

    // A cell given another text lets go of the shared one; null shows nothing.
    list.setCell(1, 3, "1,000");
    list.setCell(2, 2, SharedText());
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
    EXPECT_EQ(view.header()->sectionSize(1), qRound(2600 * view.logicalDpiX() / 1440.0));
}

TEST(YieldTest, RunsPendingEventsOnlyWhenAFrameHasPassed)
{
    FrameScheduler scheduler;
    int ran = 0;
    // A frame that never ends within the test: only the first yield runs events.
    QtYield slow(scheduler, 3600 * 1000);
    QTimer::singleShot(0, [&] { ++ran; });
    slow.yield();
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    slow.yield();
    EXPECT_EQ(ran, 1);
    QCoreApplication::processEvents();  // the event waited, it was not lost
    EXPECT_EQ(ran, 2);

    // A frame of zero: every yield runs events; the views are painted at most once per paint
    // interval, and what waits is painted once it has passed.
    QtYield fast(scheduler, 0);
    QTreeView view;
    QtListView list(&view, scheduler);
    list.addColumn("No", 500, Align::Left);
    scheduler.flush();
    for (int n = 0; n < 3; ++n) {
        QTimer::singleShot(0, [&] { ++ran; });
        list.addRow();
        fast.yield();
        EXPECT_EQ(ran, 3 + n);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.model()->rowCount() == 3; }, 5000));
}

// A frame is painted at a good moment once the paint interval has passed; while such moments
// come, a frame due at a yield waits for the next one, but never past MomentWaitMs, and no
// pending work is lost. The scheduler's clock is not ours: each check that depends on how much
// time has passed is made only when our bounds on its clock decide it.
TEST(FrameSchedulerTest, AFrameWaitsForAGoodMomentOnlyWhileTheyComeAndNeverLong)
{
    using Ms = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    constexpr int interval = FrameScheduler::PaintIntervalMs;
    FrameScheduler scheduler;
    QProgressBar bar;
    QtProgressBar adapter(&bar, scheduler);
    const auto sinceMs = [](Clock::time_point t) {
        return std::chrono::duration_cast<Ms>(Clock::now() - t).count();
    };
    int value = 0;
    // Paints, then sets a new value; the scheduler's time since the frame lies between the two.
    Clock::time_point atMost;
    Clock::time_point atLeast;
    const auto frameThenNewValue = [&] {
        atMost = Clock::now();
        scheduler.flush();
        atLeast = Clock::now();
        value += 10;
        adapter.setValue(value);
    };
    const auto painted = [&] { return bar.value() == value * 10; };

    // Not before the interval; at the first moment after it.
    frameThenNewValue();
    scheduler.flushAtGoodMoment();
    if (sinceMs(atMost) < interval) {
        EXPECT_FALSE(painted());
    }
    std::this_thread::sleep_until(atLeast + Ms(interval + 1));
    scheduler.flushAtGoodMoment();
    EXPECT_TRUE(painted());

    // Moments come: a yield past the interval leaves the frame to the next moment.
    frameThenNewValue();
    std::this_thread::sleep_until(atLeast + Ms(interval / 2));
    const Clock::time_point moment = Clock::now();
    scheduler.flushAtGoodMoment();
    std::this_thread::sleep_until(atLeast + Ms(interval + 2));
    scheduler.flushIfDue();
    if (sinceMs(moment) < interval && sinceMs(atMost) < interval + FrameScheduler::MomentWaitMs) {
        EXPECT_FALSE(painted());
    }
    scheduler.flushAtGoodMoment();
    EXPECT_TRUE(painted());

    // ...but not past MomentWaitMs,
    frameThenNewValue();
    std::this_thread::sleep_until(atLeast + Ms(interval - 5));
    scheduler.flushAtGoodMoment();
    std::this_thread::sleep_until(atLeast + Ms(interval + FrameScheduler::MomentWaitMs + 1));
    scheduler.flushIfDue();
    EXPECT_TRUE(painted());

    // ...and once they stop coming, a yield paints at the interval again.
    frameThenNewValue();
    std::this_thread::sleep_until(atLeast + Ms(interval + 1));
    scheduler.flushIfDue();
    EXPECT_TRUE(painted());

    // A frame left waiting is painted by the event loop.
    frameThenNewValue();
    scheduler.flushAtGoodMoment();
    scheduler.flushIfDue();
    EXPECT_TRUE(QTest::qWaitFor(painted, 5000));
}

// What a frame made at a good moment applies is painted there: nothing is left for the event loop
// to paint at some later, worse moment.
TEST(FrameSchedulerTest, AGoodMomentPaintsTheWholeFrame)
{
    FrameScheduler scheduler;
    QWidget window;
    auto* text = new QLabel(&window);
    text->setGeometry(0, 0, 200, 20);
    QtLabel label(text, scheduler);
    window.resize(200, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scheduler.flush();
    QCoreApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    text->installEventFilter(&counter);
    label.setCaption("ファイル数: 1/2");
    std::this_thread::sleep_for(std::chrono::milliseconds(FrameScheduler::PaintIntervalMs + 1));
    scheduler.flushAtGoodMoment();
    EXPECT_EQ(text->text(), QStringLiteral("ファイル数: 1/2"));
    EXPECT_GE(counter.paints, 1);
}

// A frame made at a good moment while a list has work is painted in two halves, one per moment:
// the lists first, the rest at the next moment, or at the next yield or pass of the event loop
// when that comes first. A frame with nothing new for the lists is painted whole.
TEST(FrameSchedulerTest, AFrameWithListWorkIsPaintedInTwoHalves)
{
    FrameScheduler scheduler;
    QTreeView tree;
    QtListView list(&tree, scheduler);
    list.addColumn("No", 500, Align::Left);
    QLabel text;
    QtLabel label(&text, scheduler);
    scheduler.flush();
    const auto rows = [&] { return tree.model()->rowCount(); };
    const auto pastInterval = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(FrameScheduler::PaintIntervalMs + 1));
    };

    list.addRow();
    label.setCaption("1");
    pastInterval();
    scheduler.flushAtGoodMoment();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(text.text(), QString());
    list.addRow();
    scheduler.flushAtGoodMoment();
    EXPECT_EQ(text.text(), QStringLiteral("1"));
    EXPECT_EQ(rows(), 1) << "a row added between the halves waits for the next frame";
    pastInterval();
    scheduler.flushAtGoodMoment();
    EXPECT_EQ(rows(), 2);
    scheduler.flushAtGoodMoment();

    // No next moment: the event loop paints the rest, or a yield does.
    list.addRow();
    label.setCaption("2");
    pastInterval();
    scheduler.flushAtGoodMoment();
    list.addRow();
    EXPECT_EQ(text.text(), QStringLiteral("1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text.text() == QStringLiteral("2"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == 4; }, 5000)) << "and then the next frame";
    list.addRow();
    label.setCaption("3");
    pastInterval();
    scheduler.flushAtGoodMoment();
    list.addRow();
    scheduler.flushIfDue();
    EXPECT_EQ(text.text(), QStringLiteral("3"));
    EXPECT_EQ(rows(), 5) << "a yield brings the rest of the frame, not the next one";
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows() == 6; }, 5000));

    // Nothing new for the lists: the whole frame at once.
    label.setCaption("4");
    pastInterval();
    scheduler.flushAtGoodMoment();
    EXPECT_EQ(text.text(), QStringLiteral("4"));
    EXPECT_EQ(rows(), 6);
}

TEST(ProgressBarTest, ShowsPerMilleWithoutText)
{
    struct Case {
        double value;
        int perMille;
    };
    // A bar shows full only at 100: the last block of a file of 2,000 blocks is 99.95.
    const Case cases[] = {{0, 0},       {33.3333, 333}, {50, 500},   {66.67, 666}, {99.95, 999},
                          {99.999, 999}, {100, 1000},   {250, 1000}, {-5, 0}};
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
    EXPECT_EQ(bar.value(), 0) << "applied at the next frame, not at once";
}

TEST(TextBoxTest, MultiLineKeepsTheExactTextAndCountsBytes)
{
    FrameScheduler scheduler;
    QPlainTextEdit edit;
    QtPlainTextBox box(&edit, scheduler);
    box.setText("エラー 1\r\n");
    box.setCaret(static_cast<int>(box.text().size()));
    box.insertAtCaret("E:\\ディスク 2\r\n");
    box.setCaret(0);
    box.insertAtCaret(">");
    EXPECT_EQ(box.text(), ">エラー 1\r\nE:\\ディスク 2\r\n");
    scheduler.flush();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral(">エラー 1\nE:\\ディスク 2\n"));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(FrameScheduler::PaintIntervalMs + 5));
    scheduler.flushIfDue();
    const QByteArray firstFrame = edit.toPlainText().toUtf8();
    EXPECT_GT(firstFrame.size(), 6);
    EXPECT_LE(static_cast<std::size_t>(firstFrame.size()), QtPlainTextBox::FrameBytes + 6);
    EXPECT_TRUE(firstFrame.endsWith('\n'));

    box.append("last\r");
    scheduler.flush();
    box.append("\nafter");
    scheduler.flush();
    EXPECT_EQ(box.text(), expected + "last\r\nafter");
    QString shown = QString::fromStdString(expected + "last\nafter");
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(edit.toPlainText(), shown);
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
    EXPECT_EQ(box.selectedText(), "");
    EXPECT_EQ(clicks, 0);

    box.select(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(box.selectedText(), "E:\\ラベル");

    widget.setCurrentRow(0);  // as the mouse or the arrow keys do
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.selectedText(), "D:\\");

    box.clear();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.selectedText(), "");
}

TEST(CheckBoxTest, ThreeStates)
{
    QCheckBox widget;
    QtCheckBox box(&widget);
    for (int state : {1, 0, 2, 1}) {
        box.setState(state);
        EXPECT_EQ(box.state(), state);
    }
    box.setState(7);
    EXPECT_EQ(box.state(), 2);
    EXPECT_EQ(widget.checkState(), Qt::PartiallyChecked);
}

}  // namespace
}  // namespace velloran
