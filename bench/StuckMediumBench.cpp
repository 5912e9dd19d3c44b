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
#include <vector>

#include "RecordingMessageBox.h"
#include "StallingFileServices.h"
#include "Stats.h"
#include "model/Settings.h"
#include "platform/background/BackgroundFileServices.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtWaiter.h"
#include "support/DrivePaths.h"

namespace velloran::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Waiting = BackgroundFileServices::Waiting;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void writeFile(const fs::path& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
}

// A main window as the program builds it, over a stalling layer on the real services.
struct StuckWindow {
    StuckWindow(const fs::path& disc, std::string stuckRead, std::string stuckCopy)
        : drives({{"bench", disc.string(), "", "iso9660"}}), linuxFiles(drives),
          stalling(linuxFiles, std::move(stuckRead), std::move(stuckCopy)), files(stalling, waiter)
    {
        window = std::make_unique<MainWindow>(settings, files, &messages, nullptr, &linuxFiles);
        waiter.attach(*window, files);
        window->start();
        QCoreApplication::processEvents();
    }
    // The worker must be free before it is joined.
    ~StuckWindow() { stalling.release(); }
    StuckWindow(const StuckWindow&) = delete;
    StuckWindow& operator=(const StuckWindow&) = delete;

    void click(const char* button)
    {
        auto* widget = window->findChild<QAbstractButton*>(QString::fromLatin1(button));
        if (!widget)
            throw std::runtime_error(std::string("no ") + button);
        widget->click();
    }

    FixedDriveSource drives;
    LinuxFileServices linuxFiles;
    StallingFileServices stalling;
    QtWaiter waiter;
    BackgroundFileServices files;
    Settings settings;
    RecordingMessageBox messages;
    std::unique_ptr<MainWindow> window;
};

// Runs `act` from the event loop once the window has waited for `what` for `after`.
class ActWhenWaited {
public:
    ActWhenWaited(BackgroundFileServices& files, Waiting what, Clock::duration after,
                  const std::function<void()>& act)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &files, what, after, act] {
            if (files.waiting() != what) {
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

// Each run of the event loop fires it: the gaps between ticks are how long input waited.
class Ticks {
public:
    Ticks()
    {
        times.reserve(1 << 16);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { times.push_back(Clock::now()); });
        m_timer.start();
    }
    std::vector<Clock::time_point> times;

private:
    QTimer m_timer;
};

}  // namespace

StuckFigures measureStuckMedium(const fs::path& scratch)
{
    const fs::path disc = scratch / "stuck";
    fs::create_directories(disc);
    writeFile(disc / "stuck.bin", 4096);
    writeFile(disc / "copy.bin", 4096);
    StuckFigures figures;

    {
        StuckWindow w(disc, "D:\\stuck.bin", "");
        Ticks ticks;
        ActWhenWaited abort(w.files, Waiting::Read, std::chrono::milliseconds(500),
                            [&w] { w.click("abortButton"); });
        const Clock::time_point clicked = Clock::now();
        w.click("checkButton");
        if (!abort.at || w.messages.shown().size() != 1 ||
            w.messages.shown().back().text != "中断しました")
            throw std::runtime_error("the stuck read was not aborted");
        figures.abortMs = ms(w.messages.shown().back().at - *abort.at);
        figures.readStallMs = maxGapMs(ticks.times, clicked, *abort.at);
    }

    const fs::path save = scratch / "stuck-save";
    fs::create_directories(save);
    {
        StuckWindow w(disc, "", "D:\\copy.bin");
        w.settings.rescueMode = true;
        w.settings.rescueFolder = test::onDriveC(save);
        w.settings.rescueIdentity = w.files.folderIdentity(test::onDriveC(save));
        ActWhenWaited close(w.files, Waiting::Copy, std::chrono::milliseconds(300),
                            [&w] { w.window->close(); });
        w.click("checkButton");
        // What the program does once its event loop has returned, short of leaving.
        w.files.shutDown();
        const bool idle = w.files.idleWithin(BackgroundFileServices::ExitWait);
        const Clock::time_point exits = Clock::now();
        if (!close.at || idle || w.window->isVisible())
            throw std::runtime_error("the stuck copy did not stop the close");
        figures.closeMs = ms(exits - *close.at);
        figures.copyCancelled = w.stalling.copyCancelled();
    }
    return figures;
}

}  // namespace velloran::bench
