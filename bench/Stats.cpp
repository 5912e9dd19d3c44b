/*
 * Small numeric helpers for the printed figures: medians, size names, system load, peak memory and
 * the event loop's longest pause.
 */
#include "Stats.h"

#include <algorithm>
#include <cstdlib>

#include <sys/resource.h>

namespace velloran::bench {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // Odd counts take the middle value, even counts the mean of the two middle ones: {4,1,3,2}
    // sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string sizeTag(std::int64_t n)
{
    // Powers of two from 1024 name binary kilobytes, other multiples of 1000 decimal ones: 65536
    // gives "64k", 100000 "100k", 3072 stays "3072".
    if (n >= 1024 && n % 1024 == 0 && (n & (n - 1)) == 0)
        return std::to_string(n / 1024) + "k";
    if (n >= 1000 && n % 1000 == 0)
        return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

double loadAverage()
{
    double load[1] = {0};
    // getloadavg returns how many samples it filled; anything but one reads as 0.
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

double peakRssMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;  // Linux gives KiB
}

double maxGapMs(const std::vector<std::chrono::steady_clock::time_point>& ticks,
                std::chrono::steady_clock::time_point from,
                std::chrono::steady_clock::time_point to)
{
    // Ticks must be sorted; it-1 is the last tick at or before from, else the gap starts at from.
    // Ticks 10, 20, 50 ms with from 15 and to 60 give gaps 10, 30, 10: 30.
    auto it = std::upper_bound(ticks.begin(), ticks.end(), from);
    std::chrono::steady_clock::time_point previous = it == ticks.begin() ? from : *(it - 1);
    std::chrono::steady_clock::duration longest{};
    for (; it != ticks.end() && *it <= to; ++it) {
        longest = std::max(longest, *it - previous);
        previous = *it;
    }
    longest = std::max(longest, to - previous);
    return std::chrono::duration<double, std::milli>(longest).count();
}

}  // namespace velloran::bench
