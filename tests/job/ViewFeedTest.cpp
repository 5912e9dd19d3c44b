/*
 * Checks that calls a run makes on feed.views() and feed.messages() from its own thread are queued
 * and reach the target views, in order, only when the test's thread calls apply(). A message shown
 * from the run's thread becomes a Question that apply() hands out once. The run then waits until
 * answer() or release(). A message shown on the window's thread goes to the message box at once,
 * after what was already queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeViews.h"
#include "mainform/ViewFeed.h"

// What a run on its own thread tells the views, as the window's thread applies it.

namespace velloran::test {
namespace {

using namespace fakes;

struct Target : FakeRunViews {
    Target() : FakeRunViews(nullptr) {}
    RunViews views() { return runViews(); }
    FakeMessageBox messages{"MsgBox", nullptr};
};

TEST(ViewFeed, WhatARunTellsFromItsThreadReachesTheViewsInOrder)
{
    Target target;
    ViewFeed feed(target.views(), target.messages);
    target.fileList.addColumn("No", 500, Align::Left);  // already there: rows count after it
    constexpr int Rows = 5000;
    std::atomic<bool> done{false};
    std::thread run([&] {
        const RunViews& views = feed.views();
        views.checkButton.hide();
        views.abortButton.show();
        for (int n = 1; n <= Rows; ++n) {
            const int row = views.fileList.addRow();
            views.fileList.setCell(row, 1, std::to_string(n));
            views.fileList.setCell(row, 2,
                                   std::make_shared<const std::string>("D:\\" + std::to_string(n)));
            if (n % 1000 == 0) {
                // Moving the caret to the end of the text before each insert makes the five lines
                // append in order.
                views.otherErrorsBox.setCaret(static_cast<int>(views.otherErrorsBox.text().size()));
                views.otherErrorsBox.insertAtCaret("line " + std::to_string(n) + "\r\n");
            }
            views.fileCountLabel.setCaption("ファイル数: " + std::to_string(n));
            // At n = 5000 this gives 5000 * 100.0 / 5000 = 100.0, the value checked below.
            views.fileProgressBar.setValue(n * 100.0 / Rows);
        }
        // The run's own view reports every row it added, even though the window may not have
        // applied them yet.
        EXPECT_EQ(views.fileList.rowCount(), Rows);
        views.abortButton.hide();
        views.checkButton.show();
        done = true;
    });
    // The window's frames meanwhile.
    while (!done)
        feed.apply();
    run.join();
    // Picks up whatever the run queued after the loop's last apply.
    feed.apply();

    ASSERT_EQ(target.fileList.rows.size(), static_cast<std::size_t>(Rows));
    for (int n = 1; n <= Rows; ++n) {
        // Cells the run set at columns 1 and 2 are found at indices 0 and 1 of each row.
        ASSERT_EQ(target.fileList.rows[static_cast<std::size_t>(n - 1)].at(0), std::to_string(n));
        ASSERT_EQ(target.fileList.rows[static_cast<std::size_t>(n - 1)].at(1),
                  "D:\\" + std::to_string(n));
    }
    EXPECT_EQ(target.otherErrorsBox.value,
              "line 1000\r\nline 2000\r\nline 3000\r\nline 4000\r\nline 5000\r\n");
    EXPECT_EQ(target.fileCountLabel.caption, "ファイル数: 5000");
    EXPECT_EQ(target.fileProgressBar.value, 100.0);
    EXPECT_TRUE(target.checkButton.visible);
    EXPECT_FALSE(target.abortButton.visible);
    EXPECT_TRUE(feed.idle());
}

TEST(ViewFeed, ARunsQuestionWaitsForItsAnswerAndComesAfterWhatWasToldBeforeIt)
{
    Target target;
    ViewFeed feed(target.views(), target.messages);
    std::atomic<int> answered{0};
    std::thread run([&] {
        feed.views().checkedList.addRow();
        feed.messages().show("ファイルの数が10万を超えました", "Velloran");
        answered = 1;
        feed.views().checkedList.addRow();
        feed.messages().show("正常に終了しました", "Velloran");
        answered = 2;
    });
    std::optional<ViewFeed::Question> question;
    while (!(question = feed.apply()))
        std::this_thread::yield();
    EXPECT_EQ(question->text, "ファイルの数が10万を超えました");
    // Only the row queued before the question has been applied, not the one the run adds after it.
    EXPECT_EQ(target.checkedList.rows.size(), 1u) << "what came before, and nothing after";
    EXPECT_FALSE(feed.apply()) << "one question is handed out once";
    // Still zero: the run is held inside show until the answer comes.
    EXPECT_EQ(answered, 0);

    // Releases the run, which adds the second row and asks the second question.
    feed.answer();
    while (!(question = feed.apply()))
        std::this_thread::yield();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(question->text, "正常に終了しました");
    EXPECT_EQ(target.checkedList.rows.size(), 2u);
    // The window goes before answering: the run goes on all the same.
    feed.release();
    run.join();
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(target.messages.shown.empty()) << "the window shows them, not the feed";
}

TEST(ViewFeed, AMessageAskedOnTheWindowsThreadIsShownAtOnceAfterWhatWasTold)
{
    Target target;
    ViewFeed feed(target.views(), target.messages);
    feed.views().errorList.addRow();
    std::size_t rowsWhenShown = 0;
    // Records how many error rows exist at the moment of showing, which proves the queued row was
    // applied first.
    target.messages.onShow = [&] { rowsWhenShown = target.errorList.rows.size(); };
    feed.messages().show("CD/DVDドライブが選択されていません", "Velloran");
    ASSERT_EQ(target.messages.shown.size(), 1u);
    EXPECT_EQ(rowsWhenShown, 1u);
}

}  // namespace
}  // namespace velloran::test
