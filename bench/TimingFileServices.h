#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ForwardingFileServices.h"

namespace velloran::bench {

// Forwards every operation to the real services, noting the first open() of a run (the listing
// has ended, reading begins) and what was read, so that a run's parts can be timed and checked.
class TimingFileServices : public ForwardingFileServices {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimingFileServices(FileServices& inner);

    // Starts a new run; `afterFirstOpen` (may be empty) runs once the run's first open is done.
    void reset(std::function<void()> afterFirstOpen = {});
    std::optional<Clock::time_point> firstOpen() const { return m_firstOpen; }
    std::int64_t opens() const { return m_opens; }
    std::int64_t bytesRead() const { return m_bytesRead; }

    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;

private:
    std::function<void()> m_afterFirstOpen;
    std::optional<Clock::time_point> m_firstOpen;
    std::int64_t m_opens = 0;
    std::int64_t m_bytesRead = 0;
};

}  // namespace velloran::bench
