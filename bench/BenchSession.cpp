/*
 * Drives the real main window offscreen as a user would. The constructor builds the services stack
 * and the window, waits for the start-up drive refresh and finds checkButton. run clicks it and
 * spins the event loop until the window settles. It times the parts from the first open noted by
 * TimingFileServices and the closing message caught by RecordingMessageBox. A listing-only run is
 * cut short at its first open by a handshake under one mutex: askAbort on the run's thread,
 * abortIfAsked on the window's thread. Each run's figures are checked before they are returned, so
 * a run that went wrong throws instead of giving a time.
 */
#include "BenchSession.h"

#include <chrono>
#include <stdexcept>

#include <QAbstractButton>
#include <QCoreApplication>

#include "Interrupt.h"
#include "LoopTicks.h"
#include "Stats.h"
#include "platform/qt/MainWindow.h"

namespace velloran::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Fractional seconds, e.g. 1,500 ms gives 1.5.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Far beyond any run here; only a broken program meets it.
constexpr std::chrono::minutes RunTimeout{10};

}  // namespace

// Wraps the folder in an OpticalDrive and delegates to the drive constructor.
BenchSession::BenchSession(const std::string& discFolder, bool verify)
    : BenchSession(OpticalDrive{"bench", discFolder, "", "iso9660"}, verify)
{}

// Member order matters: m_linuxFiles is built over m_drives and m_files over m_linuxFiles,
// matching their order of declaration, and the window comes last.
BenchSession::BenchSession(const OpticalDrive& drive, bool verify)
    : m_drives({drive}), m_linuxFiles(m_drives), m_files(m_linuxFiles)
{
    // Switched off before the window exists, so every run sees no digest maker.
    if (!verify)
        m_files.withoutDigests();
    m_window =
        std::make_unique<MainWindow>(m_settings, m_files, &m_messages, nullptr, &m_linuxFiles);
    m_window->start();
    // Waits up to 10 s for the drive refresh to finish before looking for the button.
    runEventsUntil([this] { return !m_window->form().refreshingDrives(); },
                   std::chrono::milliseconds(10000));
    m_checkButton = m_window->findChild<QAbstractButton*>(QStringLiteral("checkButton"));
    if (!m_checkButton)
        throw std::runtime_error("the main window has no checkButton");
    // Let the first show and paint happen before anything is timed.
    QCoreApplication::processEvents();
}

BenchSession::~BenchSession() = default;

void BenchSession::askAbort()
{
    // The form is the window thread's. Waiting for the abort keeps the run from checking on
    // until the window gets to it.
    std::unique_lock lock(m_abortMutex);
    m_abortAsked = true;
    // Sleeps until abortIfAsked reports the abort, but no longer than 5 s.
    m_aborted.wait_for(lock, std::chrono::seconds(5), [this] { return m_abortDone; });
}

void BenchSession::abortIfAsked(MainForm& form)
{
    {
        const std::lock_guard lock(m_abortMutex);
        // Acts once per run: a tick after the abort, or one with nothing asked, does nothing.
        if (!m_abortAsked || m_abortDone)
            return;
        // requestAbort runs under the lock on the window's thread; notify comes after unlocking,
        // so the woken run thread does not block straight away on the mutex.
        form.requestAbort();
        m_abortDone = true;
    }
    m_aborted.notify_all();
}

RunTimes BenchSession::run(std::int32_t blockSize, bool listingOnly, bool damaged)
{
    MainForm& form = m_window->form();
    m_settings.blockSize = blockSize;
    m_messages.clear();
    {
        const std::lock_guard lock(m_abortMutex);
        // Cleared for each run so that an abort from the previous run cannot carry over.
        m_abortAsked = false;
        m_abortDone = false;
    }
    // In a listing-only run the files layer is given askAbort, which the run's thread calls at its
    // first open.
    if (listingOnly)
        m_files.reset([this] { askAbort(); });
    else
        m_files.reset();

    // Drains pending events before ticks start and the clock is read, so earlier work is not
    // timed.
    QCoreApplication::processEvents();
    LoopTicks ticks;
    const Clock::time_point clicked = Clock::now();
    // Returns at once: the run goes on on a thread of its own.
    m_checkButton->click();
    // Each tick also turns a pending listing abort or a Ctrl-C into a window abort, so an
    // interrupted run still settles before throwIfInterrupted throws.
    const bool ended = runEventsUntil(
        [&] {
            abortIfAsked(form);
            if (interrupted())
                form.requestAbort();
            return m_window->settled();
        },
        RunTimeout);
    throwIfInterrupted();
    if (!ended)
        throw std::runtime_error("the run did not end");

    // Exactly one message is expected, the closing one, and its time ends the check.
    if (m_messages.shown().size() != 1)
        throw std::runtime_error("the run showed " + std::to_string(m_messages.shown().size()) +
                                 " messages instead of its one closing message");
    if (!m_files.firstOpen())
        throw std::runtime_error("the run opened no file");
    const Clock::time_point opened = *m_files.firstOpen();
    const Clock::time_point closed = m_messages.shown().back().at;

    const RunState& state = form.state();
    RunTimes times;
    // E.g. clicked at 0 s, first open at 0.8 s, message at 5.3 s: listing 0.8 s, check 4.5 s.
    times.listingSeconds = seconds(opened - clicked);
    times.checkSeconds = seconds(closed - opened);
    if (m_files.lastClose())
        times.lastCloseToMessageMs = seconds(closed - *m_files.lastClose()) * 1000;
    times.listingMaxStallMs = maxGapMs(ticks.times, clicked, opened);
    times.checkMaxStallMs = maxGapMs(ticks.times, opened, closed);
    times.files = static_cast<std::int32_t>(state.listedFiles.size());
    times.bytesRead = m_files.bytesRead();
    times.failedReads = m_files.failedReads();
    // Full-read checks apply only to complete runs on sound discs; aborted and damaged runs skip
    // them.
    if (!listingOnly && !damaged) {
        if (form.runContext().errorCount != 0)
            throw std::runtime_error("the check reported " +
                                     std::to_string(form.runContext().errorCount) +
                                     " errors: " + m_messages.shown().back().text);
        // The checksum lists are read once more before the files, to know what to verify.
        std::int64_t listBytes = 0;
        // A checksum list found among the listed files is counted twice. E.g. with 65 listed
        // files, one of them a 4,096-byte list, the run must have opened 66 times and read
        // totalBytes plus 4,096 bytes.
        for (const ChecksumListRecord& list : state.lastRun.checksumLists)
            for (const ListedFile& file : state.listedFiles)
                if (*file.path == list.path)
                    listBytes += file.size;
        const auto lists = static_cast<std::int32_t>(state.lastRun.checksumLists.size());
        if (times.bytesRead != state.totalBytes + listBytes ||
            m_files.opens() != times.files + lists)
            throw std::runtime_error("the check did not read every byte of every file");
    }
    // Let the last frame's repaint happen outside the timed part of the next run.
    m_window->flushViews();
    QCoreApplication::processEvents();
    return times;
}

void BenchSession::showPicture() { m_window->showPicture(); }

// Returns a reference into the window's state, not a copy.
const RunRecord& BenchSession::lastRun() { return m_window->form().state().lastRun; }

}  // namespace velloran::bench
