#pragma once

#include <atomic>
#include <stop_token>

namespace velloran {

// Why a run is asked to stop.
enum class StopReason {
    None,
    UserAbort,      // the abort button, or Ctrl+C on the command line: the run ends as aborted
    WindowClosing,  // the main window closes: the run ends at once and shows nothing more
    ProgramEnding,  // the program ends (a signal): as the window closing
};

// The one word for stopping a run, shared by the run and whoever watches it. The first reason
// given stands; a stop cannot be taken back: each run has its own.
class RunStop {
public:
    void request(StopReason reason) noexcept
    {
        StopReason none = StopReason::None;
        m_reason.compare_exchange_strong(none, reason);
        m_source.request_stop();
    }
    bool requested() const noexcept { return m_source.stop_requested(); }
    StopReason reason() const noexcept { return m_reason.load(); }
    bool aborted() const noexcept { return reason() == StopReason::UserAbort; }
    // The window closing or the program ending: nothing more is shown.
    bool closing() const noexcept
    {
        const StopReason r = reason();
        return r == StopReason::WindowClosing || r == StopReason::ProgramEnding;
    }

private:
    std::stop_source m_source;
    std::atomic<StopReason> m_reason{StopReason::None};
};

}  // namespace velloran
