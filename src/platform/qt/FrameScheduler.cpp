#include "platform/qt/FrameScheduler.h"

namespace velloran {

FrameScheduler::FrameScheduler()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { flushIfDue(); });
}

void FrameScheduler::addFlusher(std::function<void()> flusher)
{
    m_flushers.push_back(std::move(flusher));
}

void FrameScheduler::requestFlush()
{
    // Called for every cell of every row: keep the common case to one test.
    if (m_requested)
        return;
    m_requested = true;
    m_timer.start(0);
}

void FrameScheduler::flushIfDue()
{
    if (m_sinceFlush.isValid()) {
        const auto elapsed = m_sinceFlush.elapsed();
        if (elapsed < PaintIntervalMs) {
            m_requested = true;
            m_timer.start(static_cast<int>(PaintIntervalMs - elapsed));
            return;
        }
    }
    m_frameFlush = true;
    flush();
    m_frameFlush = false;
}

void FrameScheduler::flush()
{
    if (m_flushing)
        return;
    m_flushing = true;
    m_requested = false;
    m_timer.stop();
    for (const auto& flusher : m_flushers)
        flusher();
    m_flushing = false;
    m_sinceFlush.restart();
}

}  // namespace velloran
