/*
 * Coalesces pending view work through a single-shot QTimer. requestFlush starts the timer at most
 * once per pending frame, and frame() or flush() runs every flusher through apply(), stops the
 * timer and records the time.
 */
#include "platform/qt/FrameScheduler.h"

#include <utility>

namespace velloran {

FrameScheduler::FrameScheduler(std::function<Clock::time_point()> now) : m_now(std::move(now))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { frame(); });
}

void FrameScheduler::addFlusher(std::function<void()> flusher)
{
    m_flushers.push_back(std::move(flusher));
}

void FrameScheduler::requestFlush()
{
    // Called for every cell of every row: keep the common case to one test.
    if (m_timer.isActive())
        return;
    // If the last flush ended 12 ms ago, the wait is 18 ms; a zero wait fires on the next turn of
    // the event loop.
    int wait = 0;
    if (m_lastFlush) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - *m_lastFlush);
        if (since < PaintInterval)
            wait = static_cast<int>((PaintInterval - since).count());
    }
    m_timer.start(wait);
}

void FrameScheduler::frame()
{
    m_frameFlush = true;
    apply();
    m_frameFlush = false;
}

void FrameScheduler::flush() { apply(); }

void FrameScheduler::apply()
{
    // A flusher that calls flush() returns here instead of recursing.
    if (m_flushing)
        return;
    m_flushing = true;
    // This flush covers any frame already requested.
    m_timer.stop();
    for (const auto& flusher : m_flushers)
        flusher();
    m_flushing = false;
    // The time is taken after the flushers run, so the interval counts from the end of the work.
    m_lastFlush = m_now();
}

}  // namespace velloran
