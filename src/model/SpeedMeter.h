#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "model/ReadWatch.h"
#include "platform/DriveSpeed.h"

namespace velloran {

// Bytes a second of 1x.
constexpr double CdSpeed1x = 153600;
constexpr double DvdSpeed1x = 1385000;

// The speed of a run's reads, from the watch's count of bytes read, looked at now and then by a
// watcher: over the last few seconds and over the whole run, and the time left at the recent
// speed when it means something.
class SpeedMeter {
public:
    using Clock = RunClock::Clock;
    // The span of the recent speed.
    static constexpr std::chrono::seconds Recent{5};
    // No estimate before the run has read this long: the first seconds say little.
    static constexpr std::chrono::seconds EstimateAfter{10};

    struct Reading {
        std::optional<double> recent;  // bytes a second; nullopt until a span was seen
        std::optional<double> overall;
        std::optional<std::chrono::seconds> left;
    };

    // Takes the watch's count now and tells the speeds.
    Reading measure(const ReadWatch& reads);

private:
    struct Sample {
        Clock::time_point at;
        std::int64_t bytes;
    };
    std::deque<Sample> m_samples;
};

// "2.45 MB/s (16.0x CD)": megabytes of 1,000,000 bytes; the multiple only for a known kind.
std::string speedText(double bytesPerSecond, DiscKind kind);
// "1 h 02 min", "3 min 20 s", "45 s".
std::string durationText(std::chrono::seconds left);
// The command line's part of the progress line: "now 2.45 MB/s, overall 2.10 MB/s, 3 min 20 s
// left"; "" before anything was read.
std::string speedLine(const SpeedMeter::Reading& reading, DiscKind kind);

// Why a drive's speed could not be set: for the window's tooltip (Japanese) and for the
// command line's line on standard error; "" when the drive took the request.
std::string speedRefusalCaption(const SpeedAnswer& answer);
std::string speedRefusalLine(const SpeedAnswer& answer);

// The picture window's line: "速度 2.45 MB/s・平均 2.10 MB/s・残り 3分20秒".
std::string speedCaption(const SpeedMeter::Reading& reading, DiscKind kind);

}  // namespace velloran
