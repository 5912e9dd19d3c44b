#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velloran::bench {

double median(std::vector<double> values);

// "512", "64k", "100k": the figure names carry the sizes they were measured at.
std::string sizeTag(std::int64_t n);

// The 1-minute load average: other work on the machine skews every figure.
double loadAverage();

// The longest gap between runs of the event loop from `from` to `to`, in milliseconds: the
// ticks inside, the last tick before `from` (the loop had not run since), and `to` itself.
double maxGapMs(const std::vector<std::chrono::steady_clock::time_point>& ticks,
                std::chrono::steady_clock::time_point from,
                std::chrono::steady_clock::time_point to);

// Peak resident memory of this process so far, in MiB.
double peakRssMiB();

}  // namespace velloran::bench
