/*
 * Measures how long the event loop goes without running, and lets plain code drive the loop.
 * LoopTicks stamps each 1 ms tick. runEventsUntil polls a condition every millisecond inside a
 * nested loop.
 */
#include "LoopTicks.h"

#include <QEventLoop>

namespace velloran::bench {

LoopTicks::LoopTicks()
{
    // 65,536 slots, about a minute of ticks, so timing rarely reallocates.
    times.reserve(1 << 16);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { times.push_back(std::chrono::steady_clock::now()); });
    m_timer.start();
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool met = false;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        met = done();
        // The timeout is only noticed at a tick, and the result is false then.
        if (met || std::chrono::steady_clock::now() >= until)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return met;
}

}  // namespace velloran::bench
