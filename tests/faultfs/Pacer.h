#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace faultfs {

// Paces reads like a drive that delivers `rate` bytes a second, all files sharing it: a read of n
// bytes is delivered no earlier than max(arrival, previous delivery) + n / rate. The time is
// passed in, so that tests give their own.
class Pacer {
public:
    // The most an idle drive banks: like its read-ahead, not a later stretch faster than the rate.
    static constexpr std::uint64_t BurstBytes = 64 * 1024;

    // Books a read of `bytes` arriving at `now` (time since any fixed origin) and returns how long
    // it must wait before it is delivered. A rate of 0 means no limit, and books nothing.
    std::chrono::nanoseconds admit(std::chrono::nanoseconds now, std::uint64_t bytes,
                                   std::uint64_t rate);

private:
    std::optional<std::chrono::nanoseconds> m_finish;
};

}  // namespace faultfs
