#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QTimer>

namespace velloran::bench {

// A 1 ms timer that each run of the event loop fires (it is always due): the gaps between its
// ticks are how long input would have waited (see maxGapMs).
class LoopTicks {
public:
    LoopTicks();
    std::vector<std::chrono::steady_clock::time_point> times;

private:
    QTimer m_timer;
};

// Runs the event loop until `done` holds, asked every millisecond, or `timeout` has passed.
// Returns whether `done` held.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace velloran::bench
