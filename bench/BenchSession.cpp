#include "BenchSession.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include "Interrupt.h"
#include "Stats.h"
#include "platform/qt/MainWindow.h"

namespace velloran::bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

BenchSession::BenchSession(const std::string& discFolder)
    : m_drives({{"bench", discFolder, "", "iso9660"}}), m_linuxFiles(m_drives),
      m_backgroundFiles(m_linuxFiles, m_waiter), m_files(m_backgroundFiles)
{
    m_window = std::make_unique<MainWindow>(m_settings, m_files, &m_messages, nullptr, &m_linuxFiles);
    m_waiter.attach(*m_window, m_backgroundFiles);
    m_window->start();
    m_checkButton = m_window->findChild<QAbstractButton*>(QStringLiteral("checkButton"));
    if (!m_checkButton)
        throw std::runtime_error("the main window has no checkButton");
    // Let the first show and paint happen before anything is timed.
    QCoreApplication::processEvents();
}

BenchSession::~BenchSession() = default;

RunTimes BenchSession::run(std::int32_t blockSize, bool listingOnly)
{
    MainForm& form = m_window->form();
    m_settings.blockSize = blockSize;
    m_messages.clear();
    if (listingOnly)
        m_files.reset([&form] { form.requestAbort(); });
    else
        m_files.reset();

    // Each run of the event loop fires this (it is always due), so its ticks are the times the
    // loop ran; a gap between two is how long input would have waited.
    std::vector<Clock::time_point> ticks;
    ticks.reserve(1 << 16);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(Clock::now());
        if (interrupted())
            form.requestAbort();
    });

    QCoreApplication::processEvents();
    ticker.start();
    const Clock::time_point clicked = Clock::now();
    m_checkButton->click();
    ticker.stop();
    throwIfInterrupted();

    if (m_messages.shown().size() != 1)
        throw std::runtime_error("the run showed " + std::to_string(m_messages.shown().size()) +
                                 " messages instead of its one closing message");
    if (!m_files.firstOpen())
        throw std::runtime_error("the run opened no file");
    const Clock::time_point opened = *m_files.firstOpen();
    const Clock::time_point closed = m_messages.shown().back().at;

    const RunState& state = form.state();
    RunTimes times;
    times.listingSeconds = seconds(opened - clicked);
    times.checkSeconds = seconds(closed - opened);
    times.listingMaxStallMs = maxGapMs(ticks, clicked, opened);
    times.checkMaxStallMs = maxGapMs(ticks, opened, closed);
    times.files = static_cast<std::int32_t>(state.listedFiles.size());
    times.bytesRead = m_files.bytesRead();
    if (!listingOnly) {
        if (form.runContext().errorCount != 0)
            throw std::runtime_error("the check reported " +
                                     std::to_string(form.runContext().errorCount) +
                                     " errors: " + m_messages.shown().back().text);
        if (times.bytesRead != state.totalBytes || m_files.opens() != times.files)
            throw std::runtime_error("the check did not read every byte of every file");
    }
    // Let the last frame's repaint happen outside the timed part of the next run.
    QCoreApplication::processEvents();
    return times;
}

}  // namespace velloran::bench
