#pragma once

#include <atomic>

#include "model/RunClock.h"

namespace velloran::fakes {

// A clock that moves only when the test moves it (from any thread).
class FakeClock : public RunClock {
public:
    Clock::time_point now() const override
    {
        return Clock::time_point(Clock::duration(m_ticks.load()));
    }
    void advance(Clock::duration by) { m_ticks.fetch_add(by.count()); }

private:
    // Far from the clock's epoch, as a real steady clock is.
    std::atomic<Clock::rep> m_ticks{Clock::duration(std::chrono::hours(1)).count()};
};

}  // namespace velloran::fakes
