#include "platform/qt/FrameScheduler.h"

#include <QCoreApplication>
#include <QEvent>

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
        // A fast disc's check offers a good moment at every file; a slow one's come too seldom
        // to wait for.
        const bool momentsCome =
            m_sinceMoment.isValid() && m_sinceMoment.elapsed() < PaintIntervalMs;
        const qint64 due = PaintIntervalMs + (momentsCome ? MomentWaitMs : 0);
        const qint64 elapsed = m_sinceFlush.elapsed();
        if (elapsed < due) {
            m_requested = true;
            m_timer.start(static_cast<int>(due - elapsed));
            return;
        }
    }
    flushFrame();
}

void FrameScheduler::flushAtGoodMoment()
{
    m_sinceMoment.restart();
    if (!m_requested || (m_sinceFlush.isValid() && m_sinceFlush.elapsed() < PaintIntervalMs))
        return;
    flushFrame();
    // What the flush left to the event loop (captions, rows) is painted now too, not at a later
    // yield, which may come just as the worker runs out of reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void FrameScheduler::flushFrame()
{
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
