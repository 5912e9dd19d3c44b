#include "StuckMediumBench.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Interrupt.h"
#include "LoopTicks.h"
#include "RecordingMessageBox.h"
#include "SlowLabelCatalogue.h"
#include "StallingFileServices.h"
#include "Stats.h"
#include "mainform/RunJob.h"
#include "model/Settings.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/MainWindow.h"
#include "support/DrivePaths.h"

namespace velloran::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds LabelHold{5000};
// Only a broken program meets these.
constexpr milliseconds Timeout{10000};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void writeFile(const fs::path& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
}

void expect(bool condition, const std::string& what)
{
    if (!condition) {
        throwIfInterrupted();
        throw std::runtime_error(what);
    }
}

// A main window as the program builds it, over a stalling layer on the real services; the drive
// list asks the real services through a label that can be held up.
struct StuckWindow {
    StuckWindow(const fs::path& disc, std::string stuckRead, std::string stuckCopy)
        : drives({{"bench", disc.string(), "", "iso9660"}}), linuxFiles(drives),
          files(linuxFiles, std::move(stuckRead), std::move(stuckCopy)),
          labels(linuxFiles, "D:\\", LabelHold)
    {
        window = std::make_unique<MainWindow>(settings, files, &messages, nullptr, &labels);
        window->start();
        runEventsUntil([this] { return !window->form().refreshingDrives(); }, Timeout);
        QCoreApplication::processEvents();
    }
    // A run given up on, or a label question, goes on using these services on a thread of its
    // own: it must have returned before they go. Closing first stops a run that a broken or
    // interrupted measure left going, as the program's quit does.
    ~StuckWindow()
    {
        window->close();
        files.release();
        labels.release();
        runEventsUntil(
            [this] { return RunJob::threadsAlive() == 0 && window->questionsInFlight() == 0; },
            Timeout);
    }
    StuckWindow(const StuckWindow&) = delete;
    StuckWindow& operator=(const StuckWindow&) = delete;

    MainForm& form() { return window->form(); }

    void click(const char* button)
    {
        auto* widget = window->findChild<QAbstractButton*>(QString::fromLatin1(button));
        if (!widget)
            throw std::runtime_error(std::string("no ") + button);
        widget->click();
    }

    FixedDriveSource drives;
    LinuxFileServices linuxFiles;
    StallingFileServices files;
    SlowLabelCatalogue labels;
    Settings settings;
    RecordingMessageBox messages;
    std::unique_ptr<MainWindow> window;
};

// Runs `act` from the event loop once the run has been inside one operation for `after`: the
// read or the copy that hangs, as every other operation here takes well under a millisecond.
class ActWhenHeld {
public:
    ActWhenHeld(MainForm& form, Clock::duration after, const std::function<void()>& act)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &form, after, act] {
            if (!form.inOperation()) {
                m_since.reset();
                return;
            }
            if (!m_since)
                m_since = Clock::now();
            if (Clock::now() - *m_since < after)
                return;
            m_timer.stop();
            at = Clock::now();
            act();
        });
        m_timer.start();
    }
    std::optional<Clock::time_point> at;

private:
    QTimer m_timer;
    std::optional<Clock::time_point> m_since;
};

void measureStuckRead(const fs::path& disc, StuckFigures& figures)
{
    StuckWindow w(disc, "D:\\stuck.bin", "");
    LoopTicks ticks;
    ActWhenHeld abort(w.form(), milliseconds(500), [&w] { w.click("abortButton"); });
    const Clock::time_point clicked = Clock::now();
    w.click("checkButton");
    runEventsUntil([&] { return interrupted() || (abort.at && w.window->settled()); }, Timeout);
    expect(abort.at && w.window->settled() && w.messages.shown().size() == 1 &&
               w.messages.shown().back().text == "中断しました",
           "the stuck read was not aborted");
    figures.abortMs = ms(w.messages.shown().back().at - *abort.at);
    figures.readStallMs = maxGapMs(ticks.times, clicked, *abort.at);
}

void measureStuckCopy(const fs::path& disc, const fs::path& save, StuckFigures& figures)
{
    StuckWindow w(disc, "", "D:\\copy.bin");
    w.settings.rescueMode = true;
    w.settings.rescueFolder = test::onDriveC(save);
    w.settings.rescueIdentity = w.linuxFiles.folderIdentity(test::onDriveC(save));
    ActWhenHeld close(w.form(), milliseconds(300), [&w] { w.window->close(); });
    w.click("checkButton");
    runEventsUntil([&] { return interrupted() || close.at.has_value(); }, Timeout);
    // What MainWindowProgram does once its event loop has returned, short of leaving: waits a
    // while for the runs' threads, then exits without them.
    const bool returned = RunJob::threadsReturnWithin(RunJob::ExitWait);
    const Clock::time_point exits = Clock::now();
    expect(close.at && !returned && !w.window->isVisible(),
           "the stuck copy did not stop the close");
    figures.closeMs = ms(exits - *close.at);
    figures.copyCancelled = w.files.copyCancelled();
}

void measureStuckLabel(const fs::path& disc, StuckFigures& figures)
{
    StuckWindow w(disc, "", "");
    // From here on: start-up filled the drive list with the label at once.
    w.labels.arm();
    LoopTicks ticks;
    const Clock::time_point clicked = Clock::now();
    w.click("refreshButton");
    expect(w.form().refreshingDrives(), "the refresh did not ask aside");
    runEventsUntil([&] { return interrupted() || !w.form().refreshingDrives(); },
                   LabelHold + milliseconds(1000));
    const Clock::time_point answered = Clock::now();
    expect(!w.form().refreshingDrives(), "the refresh did not answer");
    expect(answered - clicked >= LabelHold, "the label did not hold the refresh");
    figures.labelStallMs = maxGapMs(ticks.times, clicked, answered);
    figures.labelRefreshMs = ms(answered - clicked);
}

}  // namespace

StuckFigures measureStuckMedium(const fs::path& scratch)
{
    const fs::path disc = scratch / "stuck";
    fs::create_directories(disc);
    writeFile(disc / "stuck.bin", 4096);
    writeFile(disc / "copy.bin", 4096);
    const fs::path save = scratch / "stuck-save";
    fs::create_directories(save);

    StuckFigures figures;
    measureStuckRead(disc, figures);
    measureStuckCopy(disc, save, figures);
    measureStuckLabel(disc, figures);
    return figures;
}

}  // namespace velloran::bench
