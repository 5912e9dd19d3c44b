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

void FrameScheduler::addFirstHalfFlusher(std::function<bool()> flusher)
{
    m_firstHalfFlushers.push_back(std::move(flusher));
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
    if (m_secondHalfDue) {
        // The rest of a frame already begun is due at once; the rest of the views wait for the
        // next frame. What was asked for since is still owed (m_requested), and this may be the
        // timer's own call: the timer sees that it comes.
        flushFrame(Views::SecondHalf);
        m_timer.start(0);
        return;
    }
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
    const bool frameDue =
        m_requested && (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= PaintIntervalMs);
    if (!frameDue && !m_secondHalfDue)
        return;
    if (!m_secondHalfDue && flushFrame(Views::FirstHalf)) {
        m_secondHalfDue = true;
        // Should no good moment come soon, the event loop paints the rest.
        m_requested = true;
        m_timer.start(0);
    } else {
        // The rest of the frame begun at the last moment (what was asked for since stays asked
        // for: the next frame brings it), or a frame with nothing new for the lists.
        flushFrame(Views::SecondHalf);
    }
    // What the flush left to the event loop (captions, rows) is painted now too, not at a later
    // yield, which may come just as the worker runs out of reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

bool FrameScheduler::flushFrame(Views views)
{
    m_frameFlush = true;
    const bool firstHalfWork = apply(views);
    m_frameFlush = false;
    return firstHalfWork;
}

void FrameScheduler::flush() { apply(Views::All); }

bool FrameScheduler::apply(Views views)
{
    if (m_flushing)
        return false;
    m_flushing = true;
    bool firstHalfWork = false;
    if (views != Views::SecondHalf) {
        m_requested = false;
        m_timer.stop();
        // Every one of them, not only up to the first with work.
        for (const auto& flusher : m_firstHalfFlushers)
            firstHalfWork = flusher() || firstHalfWork;
    }
    if (views != Views::FirstHalf) {
        for (const auto& flusher : m_flushers)
            flusher();
        m_secondHalfDue = false;
    }
    m_flushing = false;
    if (views != Views::SecondHalf)
        m_sinceFlush.restart();
    return firstHalfWork;
}

}  // namespace velloran
