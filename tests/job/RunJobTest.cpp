#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GatedDisc.h"
#include "fakes/FakeApp.h"
#include "fakes/FakeDigests.h"
#include "mainform/MainForm.h"
#include "mainform/RunJob.h"
#include "platform/console/ConsoleLauncher.h"
#include "platform/console/ConsoleTasks.h"

// A check on a thread of its own, as the window and the command line run it, watched from the
// test's thread as the window watches it.

namespace velloran::test {
namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;
using namespace fakes;

// The main window's logic with its run on a real thread, over a gated disc.
struct ThreadedApp : FakeRunViews {
    ThreadedApp()
        : FakeRunViews(nullptr),
          form(settings, MainViews{window, driveList, runViews()},
               MainForm::Services{disc, disc, tasks, launcher}, messages, dialogs)
    {}

    // The window's frames until the run has ended, each looking at the stop on `now`.
    void waitForRun(const std::function<Clock::time_point()>& now = &Clock::now)
    {
        launcher.waitWhile([&] { return form.isRunning(); }, [&] { form.watchRun(now()); },
                           std::chrono::milliseconds(2));
    }
    Strings shown() const
    {
        Strings texts;
        for (const auto& [text, title] : messages.shown)
            texts.push_back(text);
        return texts;
    }
    Strings checked() const
    {
        Strings paths;
        for (const auto& row : checkedList.rows)
            paths.push_back(row.at(1));
        return paths;
    }

    Settings settings;
    GatedDisc disc;
    FakeWindow window{"mainWindow", nullptr};
    FakeListBox driveList{"driveList", nullptr};
    FakeMessageBox messages{"MsgBox", nullptr};
    ConsoleTasks tasks;
    FakeDialogHost dialogs{settings, disc, tasks, messages, window, nullptr};
    ConsoleLauncher launcher;
    MainForm form;
};

// Every run's thread has returned.
bool threadsReturn() { return RunJob::threadsReturnWithin(10s); }

TEST(RunJobThread, ReadsEveryBlockExactlyOnItsOwnThreadWhileALabelQuestionIsHeld)
{
    ThreadedApp app;
    app.disc.files = {{"D:\\a.bin", 3 * 512 + 100}, {"D:\\b.bin", 512}, {"D:\\e.bin", 0}};
    app.form.start();
    // The drive list asks for a label that a drive holds for as long as the check takes.
    Gate labels;
    app.disc.labels = &labels;
    auto label = std::async(std::launch::async, [&] { return app.disc.volumeLabel("D:\\"); });
    ASSERT_TRUE(labels.waitForSomeone());

    app.form.startCheck();
    app.waitForRun();
    labels.open();
    EXPECT_EQ(label.get(), "DISC");

    Strings reads;
    for (const GatedDisc::Call& call : app.disc.calls()) {
        if (call.what.rfind("read ", 0) != 0)
            continue;
        reads.push_back(call.what);
        EXPECT_NE(call.thread, std::this_thread::get_id()) << call.what;
    }
    EXPECT_EQ(reads,
              (Strings{"read D:\\a.bin 0 512", "read D:\\a.bin 512 512", "read D:\\a.bin 1024 512",
                       "read D:\\a.bin 1536 100", "read D:\\b.bin 0 512"}));
    EXPECT_EQ(app.checked(), (Strings{"D:\\a.bin", "D:\\b.bin", "D:\\e.bin"}));
    EXPECT_EQ(app.shown(), (Strings{"正常に終了しました"}));
    EXPECT_EQ(app.disc.openReaders(), 0);
    EXPECT_TRUE(threadsReturn());
}

TEST(RunJobThread, AnAbortDuringAStuckReadEndsTheRunOnceTheReadHasHeldItForTheGiveUpTime)
{
    ThreadedApp app;
    app.disc.files = {{"D:\\a.bin", 1024}, {"D:\\b.bin", 8 * 512}};
    app.disc.stuckPath = "D:\\b.bin";
    app.disc.stuckOffset = 3 * 512;
    app.form.start();
    app.form.startCheck();
    ASSERT_TRUE(app.disc.stuck.waitForSomeone());

    app.form.requestAbort();
    const Clock::time_point stopped = Clock::now();
    app.form.watchRun(stopped);
    app.form.watchRun(stopped + RunJob::GiveUpAfter - 1ms);
    EXPECT_TRUE(app.form.isRunning()) << "a read may take a while on a healthy disc too";
    app.form.watchRun(stopped + RunJob::GiveUpAfter);
    ASSERT_FALSE(app.form.isRunning());
    EXPECT_EQ(app.shown(), (Strings{"中断しました"}));
    EXPECT_EQ(app.checked(), (Strings{"D:\\a.bin"}));
    EXPECT_TRUE(app.errorList.rows.empty());
    EXPECT_TRUE(app.checkButton.visible);
    EXPECT_FALSE(app.abortButton.visible);
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::Aborted);
    // The report tells the read the run was left in: that file is neither checked nor copied.
    ASSERT_EQ(app.form.state().lastRun.otherErrors.size(), 1u);
    EXPECT_EQ(app.form.state().lastRun.otherErrors[0].line,
              "読み取りが戻らないまま中断しました: D:\\b.bin (1,536 バイト目)");

    // The next run reads beside the stuck read, with a reader of its own.
    app.form.startCheck();
    app.waitForRun();
    EXPECT_EQ(app.shown(), (Strings{"中断しました", "正常に終了しました"}));
    EXPECT_EQ(app.checked(), (Strings{"D:\\a.bin", "D:\\b.bin"}));
    EXPECT_EQ(app.disc.openReaders(), 1) << "the stuck read's file, still its own";

    // The stuck read returns at last: nothing of it reaches the views or the record, and its
    // thread closes what it holds, and nothing else.
    const std::size_t callsBefore = app.disc.calls().size();
    app.disc.stuck.open();
    ASSERT_TRUE(threadsReturn());
    EXPECT_EQ(app.shown(), (Strings{"中断しました", "正常に終了しました"}));
    EXPECT_EQ(app.checked(), (Strings{"D:\\a.bin", "D:\\b.bin"}));
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::Normal);
    EXPECT_EQ(app.disc.openReaders(), 0);
    const Strings calls = app.disc.callNames();
    EXPECT_EQ(Strings(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()),
              (Strings{"close D:\\b.bin", "closeRescue"}));
}

// The give-up time counts from when the watcher first saw the stop held in the operation that
// holds the run now, not in one before it.
TEST(RunJobThread, AnOperationBegunAfterTheStopGetsTheWholeGiveUpTime)
{
    ThreadedApp app;
    app.disc.files = {{"D:\\a.bin", 4 * 512}};
    app.disc.stuckPath = "D:\\a.bin";
    app.disc.stuckOffset = 512;
    app.disc.heldClosePath = "D:\\a.bin";
    app.form.start();
    app.form.startCheck();
    ASSERT_TRUE(app.disc.stuck.waitForSomeone());

    app.form.requestAbort();
    const Clock::time_point stopped = Clock::now();
    app.form.watchRun(stopped);
    // The read returns; the file's close is held next.
    app.disc.stuck.open();
    ASSERT_TRUE(app.disc.heldClose.waitForSomeone());
    const Clock::time_point movedOn = stopped + RunJob::GiveUpAfter;
    app.form.watchRun(movedOn);
    EXPECT_TRUE(app.form.isRunning()) << "the close was given up as it began";
    app.form.watchRun(movedOn + RunJob::GiveUpAfter - 1ms);
    EXPECT_TRUE(app.form.isRunning());
    app.form.watchRun(movedOn + RunJob::GiveUpAfter);
    EXPECT_FALSE(app.form.isRunning());
    EXPECT_EQ(app.shown(), (Strings{"中断しました"}));
    app.disc.heldClose.open();
    EXPECT_TRUE(threadsReturn());
}

TEST(RunJobThread, AnAbortWhileTheDriveHoldsAChecksumListGivesTheRunUpAsAnyHeldRead)
{
    ThreadedApp app;
    FakeDigests digests;
    app.disc.digestMaker = &digests;
    app.disc.files = {{"D:\\a.bin", 1024}, {"D:\\md5sum.txt", 100}};
    app.disc.stuckPath = "D:\\md5sum.txt";
    app.disc.stuckOffset = 0;
    app.form.start();
    app.form.startCheck();
    ASSERT_TRUE(app.disc.stuck.waitForSomeone());
    EXPECT_TRUE(app.abortButton.visible) << "the list is read once the run can be stopped";

    app.form.requestAbort();
    const Clock::time_point stopped = Clock::now();
    app.form.watchRun(stopped);
    app.form.watchRun(stopped + RunJob::GiveUpAfter);
    ASSERT_FALSE(app.form.isRunning());
    EXPECT_EQ(app.shown(), (Strings{"中断しました"}));
    EXPECT_TRUE(app.checked().empty());
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::Aborted);
    app.disc.stuck.open();
    ASSERT_TRUE(threadsReturn());
    EXPECT_EQ(app.disc.openReaders(), 0);
}

TEST(RunJobThread, ClosingTheWindowGivesAStuckRunUpAtOnceAndAFastOneStopsAtTheNextBlock)
{
    for (const bool stuck : {true, false}) {
        SCOPED_TRACE(stuck ? "stuck" : "fast");
        ThreadedApp app;
        app.disc.files = {{"D:\\a.bin", 4 * 512}, {"D:\\big.bin", 200000 * 512}};
        app.disc.stuckPath = stuck ? "D:\\a.bin" : "";
        app.disc.stuckOffset = 512;
        app.form.start();
        app.form.startCheck();
        if (stuck) {
            ASSERT_TRUE(app.disc.stuck.waitForSomeone());
        } else {
            // Well into the big file's blocks.
            while (app.disc.calls().size() < 1000)
                std::this_thread::sleep_for(1ms);
        }

        app.form.quit();
        app.waitForRun();
        EXPECT_TRUE(app.window.closed);
        EXPECT_TRUE(app.shown().empty()) << "nothing more is shown";
        if (stuck)
            app.disc.stuck.open();
        ASSERT_TRUE(threadsReturn());
        EXPECT_EQ(app.form.state().lastRun.end, RunEnd::Cancelled);
        EXPECT_EQ(app.disc.openReaders(), 0);
        EXPECT_LT(app.disc.calls().size(), 100000u) << "the reads stopped";
    }
}

TEST(RunJobThread, AnAbortDuringACopyCancelsItAndTheFileIsNoFailure)
{
    ThreadedApp app;
    app.disc.files = {{"D:\\a.bin", 512}, {"D:\\b.bin", 512}};
    app.disc.copiesHang = true;
    app.form.start();
    app.settings.rescueMode = true;
    app.settings.rescueFolder = "C:\\save\\";
    app.settings.rescueIdentity = FolderIdentity{7, 11};
    app.form.startCheck();
    ASSERT_TRUE(app.disc.waitForCopy());

    app.form.requestAbort();
    app.waitForRun();
    EXPECT_EQ(app.shown(), (Strings{"中断しました"}));
    EXPECT_EQ(app.checked(), (Strings{"D:\\a.bin"}));
    EXPECT_TRUE(app.errorList.rows.empty());
    EXPECT_TRUE(threadsReturn());

    // The next run into the same folder starts afresh: nothing of the abort is left.
    app.disc.copiesHang = false;
    app.form.startCheck();
    app.waitForRun();
    EXPECT_EQ(app.shown().back(), "正常に終了しました");
    EXPECT_TRUE(app.errorList.rows.empty());
}

}  // namespace
}  // namespace velloran::test
