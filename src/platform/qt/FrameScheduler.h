#pragma once

#include <functional>
#include <vector>

#include <QTimer>

namespace velloran {

// Collects the views' deferred work (rows, selections, captions, bar values) and applies it in
// one go: at each frame of the yield, before a modal message box, and once control returns to
// the event loop. Painting then happens per frame instead of per logic call.
class FrameScheduler {
public:
    FrameScheduler();

    // `flusher` runs at every flush; it applies its own pending work, if any.
    void addFlusher(std::function<void()> flusher);
    // Something became pending: flush when control next reaches the event loop.
    void requestFlush();
    void flush();

private:
    std::vector<std::function<void()>> m_flushers;
    QTimer m_timer;
    bool m_requested = false;
    bool m_flushing = false;
};

}  // namespace velloran
