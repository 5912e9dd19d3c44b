#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QTimer>

namespace velloran {

// Collects the views' deferred work (rows, selections, captions, bar values) and applies it in
// one go: once control returns to the event loop, at most once per paint interval, and on demand
// (before a message box, or when the views are read). Painting then happens per frame instead of
// per change.
class FrameScheduler {
public:
    using Clock = std::chrono::steady_clock;
    // Painting costs 1 to 2 ms a frame; at most this often keeps the bars smooth for the eye.
    static constexpr std::chrono::milliseconds PaintInterval{30};

    // `now`: the clock the paint interval is measured on (tests give their own).
    explicit FrameScheduler(std::function<Clock::time_point()> now = &Clock::now);

    // `flusher` runs at every flush; it applies its own pending work, if any.
    void addFlusher(std::function<void()> flusher);
    // Something became pending: it is applied when control next reaches the event loop, or once
    // the paint interval since the last flush has passed.
    void requestFlush();
    // Applies all pending work now.
    void flush();
    // True during a flush made for a frame rather than on demand: a view may then apply a bounded
    // part of a large backlog and ask for the next frame (requestFlush) for the rest.
    bool inFrameFlush() const { return m_frameFlush; }
    // How long a requested frame still waits; -1 when none is requested (tests).
    int pendingFrameMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

private:
    void frame();
    void apply();

    std::function<Clock::time_point()> m_now;
    std::vector<std::function<void()>> m_flushers;
    QTimer m_timer;
    bool m_flushing = false;
    bool m_frameFlush = false;
    std::optional<Clock::time_point> m_lastFlush;
};

}  // namespace velloran
