#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "CheckWindow.h"
#include "DiscFixture.h"
#include "mainform/RunJob.h"
#include "platform/qt/MainWindowProgram.h"
#include "support/ChildProcess.h"
#include "support/DiscImage.h"
#include "support/DrivePaths.h"
#include "support/FaultMount.h"
#include "support/FuseAvailability.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"
#include "support/TreeCompare.h"

// A medium that keeps a read for seconds (the fault file system's per-file delay) must not hold
// the window, and abort and close must not wait for it. Time bounds here only catch the window
// waiting for the medium (each is well below the delay); the benchmark measures the figures.

namespace velloran::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;
using Message = std::pair<std::string, std::string>;

const std::string kLabel = "VELLORAN_SLOW";
constexpr auto kDelay = 3000ms;  // one slow read

// The longest time the event loop did not run while it was being watched.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = Clock::now();
        m_timer.start();
    }
    Clock::duration longest() const { return m_longest; }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

// Runs `action` once, from the event loop, as soon as `when` holds.
class WhenThen {
public:
    WhenThen(std::function<bool()> when, std::function<void()> action)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, when, action] {
            if (!when())
                return;
            m_timer.stop();
            at = Clock::now();
            action();
        });
        m_timer.start();
    }
    std::optional<Clock::time_point> at;

private:
    QTimer m_timer;
};

// The run has been held in one operation for a while (once `also` holds): long enough that a
// window waiting for it would have shown the freeze.
std::function<bool()> heldFor(
    CheckWindow& w, std::function<bool()> also = [] { return true; })
{
    auto since = std::make_shared<std::optional<Clock::time_point>>();
    return [&w, also, since] {
        if (!w.form().inOperation() || !also()) {
            since->reset();
            return false;
        }
        if (!*since)
            *since = Clock::now();
        return Clock::now() - **since > 300ms;
    };
}

// Every run's thread has returned: nothing of the program is left on the medium.
bool runThreadsReturnWithin(Clock::duration bound)
{
    for (const Clock::time_point until = Clock::now() + bound; Clock::now() < until;) {
        if (RunJob::threadsAlive() == 0)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return RunJob::threadsAlive() == 0;
}

class SlowDiscTest : public DiscFixture {
protected:
    SlowDiscTest() : DiscFixture(kLabel) {}

    std::string slow(const std::string& path) const
    {
        return "slow " + path + " " + std::to_string(kDelay.count()) + "\n";
    }
};

TEST_F(SlowDiscTest, ASlowFirstReadKeepsTheWindowAnsweringAndAbortEndsTheRunAtOnce)
{
    m_source.file("slow.bin", 4 * 512);
    CheckWindow& w = openDisc(slow("slow.bin"));
    const std::vector<std::string> listedAtStart = w.driveList();

    const EventLoopGaps gaps;
    std::vector<std::string> refreshedDuringRead;
    int foldersBrowsedDuringRead = 0;
    bool readHeldAfterAll = false;
    // The drive list is refreshed, labels and all, and the rescue dialog opens and lists its
    // folders, while the read holds the run.
    QPointer<QListWidget> folders;
    WhenThen ask(heldFor(w), [&] {
        w.click("refreshButton");
        w.window().form().openRescueDialog();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "rescueDialog" && top->isVisible())
                folders = top->findChild<QListWidget*>(QStringLiteral("folderBrowser"));
        }
    });
    WhenThen abort([&] { return folders && folders->count() > 0 && !w.form().refreshingDrives(); },
                   [&] {
                       refreshedDuringRead = w.driveList();
                       foldersBrowsedDuringRead = folders->count();
                       folders->window()->close();
                       readHeldAfterAll = w.form().inOperation();
                       w.click("abortButton");
                   });
    w.check();
    const Clock::time_point ended = Clock::now();

    ASSERT_TRUE(ask.at) << "the run never waited for the read";
    ASSERT_TRUE(abort.at) << "the folder list or the drive list never came";
    EXPECT_TRUE(readHeldAfterAll);
    EXPECT_EQ(refreshedDuringRead, listedAtStart);
    EXPECT_GT(foldersBrowsedDuringRead, 0);
    EXPECT_LT(gaps.longest(), kDelay / 3);
    EXPECT_LT(ended - *abort.at, kDelay / 3);
    // Aborted in its first read: no row, no count, no error.
    EXPECT_THAT(w.rows("checkedList"), IsEmpty());
    EXPECT_THAT(w.rows("errorList"), IsEmpty());
    EXPECT_THAT(w.messages(), ElementsAre(Message{"中断しました", "Velloran"}));
    EXPECT_TRUE(w.visible("checkButton"));

    // The next run reads the disc with a reader of its own, beside the first run's read that
    // the medium still holds, with the window answering; then it checks as usual.
    m_fault->setPlan("");
    w.messages().clear();
    const EventLoopGaps gapsOfTheNextRun;
    w.check();
    EXPECT_LT(gapsOfTheNextRun.longest(), kDelay / 3);
    EXPECT_THAT(w.rows("checkedList"), ElementsAre(Row{"1", "D:\\slow.bin", ""}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
}

// A read held by the medium is told in the current-file caption, counting up, and abort during
// it still ends the run at once.
TEST_F(SlowDiscTest, AHeldReadIsToldInTheCaptionAndAbortDuringItEndsTheRunAtOnce)
{
    m_source.file("映像/動画.mp4", 4 * 2048);
    CheckWindow& w = openDisc("slow 映像/動画.mp4 5000\n");
    w.settings().blockSize = 2048;
    const QLabel* label = w.window().findChild<QLabel*>(QStringLiteral("currentFileLabel"));
    ASSERT_NE(label, nullptr);
    const auto caption = [label] { return label->text().toStdString(); };

    std::string shown;
    WhenThen abort([&] { return caption().find("ドライブ応答待ち") != std::string::npos; },
                   [&] {
                       shown = caption();
                       w.click("abortButton");
                   });
    const Clock::time_point started = Clock::now();
    w.check();
    const Clock::time_point ended = Clock::now();

    ASSERT_TRUE(abort.at) << "the wait was never shown";
    EXPECT_EQ(shown, "チェック中のファイル: 動画.mp4（ドライブ応答待ち 2秒・0バイト目）");
    EXPECT_LT(*abort.at - started, 3s);
    EXPECT_LT(ended - *abort.at, 300ms);
    // The run has ended: the caption is the run's own again.
    EXPECT_EQ(caption(), "チェック中のファイル: 動画.mp4");
    EXPECT_THAT(w.messages(), ElementsAre(Message{"中断しました", "Velloran"}));
}

TEST_F(SlowDiscTest, ASecondSlowFileAfterManyFastBlocksKeepsTheWindowAnswering)
{
    m_source.file("fast.bin", 1024 * 1024);
    m_source.file("later/slow.bin", 512);
    CheckWindow& w = openDisc("slow later/slow.bin 1500\n");

    const EventLoopGaps gaps;
    w.check();

    EXPECT_LT(gaps.longest(), 500ms);
    EXPECT_THAT(w.rows("checkedList"),
                ElementsAre(Row{"1", "D:\\fast.bin", ""}, Row{"2", "D:\\later\\slow.bin", ""}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"正常に終了しました", "Velloran"}));
}

TEST_F(SlowDiscTest, ClosingDuringASlowReadClosesTheWindowAtOnce)
{
    m_source.file("slow.bin", 4 * 512);
    CheckWindow& w = openDisc(slow("slow.bin"));

    WhenThen close(heldFor(w), [&] { w.window().close(); });
    w.check();
    const Clock::time_point ended = Clock::now();

    ASSERT_TRUE(close.at);
    EXPECT_LT(ended - *close.at, kDelay / 3);
    EXPECT_FALSE(w.window().isVisible());
    EXPECT_THAT(w.messages(), IsEmpty());
    // The stuck read's thread returns once the read does, and nothing else starts.
    EXPECT_TRUE(runThreadsReturnWithin(2 * kDelay));
}

// Abort or close while the rescue copy waits for the medium: the run stops waiting at once, and
// the cancelled copy leaves nothing in the rescue folder once it returns but the folder's record,
// written before the first copy so that the next run accepts the folder.
TEST_F(SlowDiscTest, AbortOrCloseDuringASlowCopyStopsTheRunAtOnce)
{
    for (const bool closeInstead : {false, true}) {
        SCOPED_TRACE(closeInstead ? "close" : "abort");
        m_window.reset();
        m_fault.reset();
        m_disc.reset();
        const fs::path save = m_tmp / (closeInstead ? "save-close" : "save-abort");
        fs::create_directories(save);
        m_source.file("copied.bin", 8 * 1024);
        CheckWindow& w = openDisc("slow copied.bin 2500\n");
        w.settings().rescueMode = true;
        w.settings().rescueFolder = onDriveC(save);
        w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(save));
        // One block: the check's read, then the copy's.
        w.settings().blockSize = 65536;

        // Held in the copy: the file's row is there, and the copy's read waits for the medium.
        WhenThen stop(heldFor(w, [&] { return !w.rows("checkedList").empty(); }), [&] {
            if (closeInstead)
                w.window().close();
            else
                w.click("abortButton");
        });
        w.check();
        const Clock::time_point ended = Clock::now();

        ASSERT_TRUE(stop.at) << "the run never waited for the copy";
        EXPECT_LT(ended - *stop.at, 1s);
        // The copy comes after the file's row; a copy given up is no error.
        EXPECT_THAT(w.rows("errorList"), IsEmpty());
        if (closeInstead) {
            EXPECT_FALSE(w.window().isVisible());
            EXPECT_THAT(w.messages(), IsEmpty());
        } else {
            EXPECT_THAT(w.rows("checkedList"), ElementsAre(Row{"1", "D:\\copied.bin", ""}));
            EXPECT_THAT(w.messages(), ElementsAre(Message{"中断しました", "Velloran"}));
        }
        EXPECT_TRUE(runThreadsReturnWithin(10s));
        EXPECT_THAT(namesIn(save), ElementsAre("velloran-rescue.txt"));
    }
}

// The child side of the next test: the program's own life around the window, a rescue check
// started at once, and a mark in a file once the copy waits for the medium.
TEST(SlowDiscChild, DISABLED_RunsARescueCheckUntilTheProgramEnds)
{
    const char* disc = std::getenv("VELLORAN_CHILD_DISC");
    const char* save = std::getenv("VELLORAN_CHILD_SAVE");
    const char* ready = std::getenv("VELLORAN_CHILD_READY");
    ASSERT_TRUE(disc && save && ready);
    CheckWindow w(disc, disc, "fuse.faultfs");
    w.settings().rescueMode = true;
    w.settings().rescueFolder = onDriveC(save);
    w.settings().rescueIdentity = w.files().folderIdentity(onDriveC(save));
    w.settings().blockSize = 65536;
    WhenThen mark(heldFor(w, [&] { return !w.rows("checkedList").empty(); }),
                  [&] { std::ofstream(ready) << "copying\n"; });
    QTimer::singleShot(0, [&] { w.click("checkButton"); });
    const int status = MainWindowProgram::run(w.window());
    EXPECT_EQ(status, 0);
}

TEST_F(SlowDiscTest, SigtermDuringASlowCopyEndsTheProgramAtOnceAndCleanly)
{
    const fs::path save = m_tmp / "save";
    fs::create_directories(save);
    m_source.file("copied.bin", 8 * 1024);
    const fs::path disc = mountDisc("slow copied.bin 4000\n");
    const fs::path ready = m_tmp / "ready";

    ::setenv("VELLORAN_CHILD_DISC", disc.c_str(), 1);
    ::setenv("VELLORAN_CHILD_SAVE", save.c_str(), 1);
    ::setenv("VELLORAN_CHILD_READY", ready.c_str(), 1);
    ChildProcess child(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
         "--gtest_filter=SlowDiscChild.DISABLED_RunsARescueCheckUntilTheProgramEnds"},
        m_tmp / "child.log");
    ::unsetenv("VELLORAN_CHILD_DISC");
    ::unsetenv("VELLORAN_CHILD_SAVE");
    ::unsetenv("VELLORAN_CHILD_READY");
    for (const Clock::time_point until = Clock::now() + 30s;
         !fs::exists(ready) && Clock::now() < until && !child.poll();)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(ready)) << "the child never waited for its copy";

    const Clock::time_point signalled = Clock::now();
    child.signal(SIGTERM);
    const std::optional<int> status = child.waitFor(10s);
    const Clock::duration took = Clock::now() - signalled;

    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0);
    EXPECT_LT(took, 1500ms);
    // Ended in the middle of the copy: no copy of the file.
    const std::vector<std::string> left = namesIn(save);
    EXPECT_EQ(std::count(left.begin(), left.end(), "copied.bin"), 0);
}

}  // namespace
}  // namespace velloran::test
