#pragma once

#include <chrono>

namespace velloran {

// Where a run and its watchers take the time from: the steady clock, or one a test moves.
class RunClock {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~RunClock() = default;
    virtual Clock::time_point now() const = 0;

    // The steady clock itself.
    static const RunClock& steady()
    {
        struct Steady : RunClock {
            Clock::time_point now() const override { return Clock::now(); }
        };
        static const Steady clock;
        return clock;
    }
};

}  // namespace velloran
