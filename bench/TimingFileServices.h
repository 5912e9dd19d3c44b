#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ForwardingFileServices.h"

namespace velloran::bench {

// Forwards every operation to the real services, noting the first open() of a run (the listing
// has ended, reading begins) and what was read, so that a run's parts can be timed and checked.
// The run's reader notes them on the run's thread: read them once the run has ended.
class TimingFileServices : public ForwardingFileServices {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimingFileServices(FileServices& inner);

    // Starts a new run; `afterFirstOpen` (may be empty) runs once the run's first open is done,
    // on the thread that opened.
    void reset(std::function<void()> afterFirstOpen = {});
    std::optional<Clock::time_point> firstOpen() const { return m_firstOpen; }
    // When the run's reader last closed a file: after a check, its last file read.
    std::optional<Clock::time_point> lastClose() const { return m_lastClose; }
    std::int64_t opens() const { return m_opens; }
    std::int64_t bytesRead() const { return m_bytesRead; }
    std::int64_t failedReads() const { return m_failedReads; }

    std::unique_ptr<DiscReader> newDiscReader() override;

private:
    class Reader;

    void timedOpen(DiscReader& reader, const std::string& path);

    std::function<void()> m_afterFirstOpen;
    std::optional<Clock::time_point> m_firstOpen;
    std::optional<Clock::time_point> m_lastClose;
    std::int64_t m_opens = 0;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_failedReads = 0;
};

}  // namespace velloran::bench
