#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velloran::bench {

double median(std::vector<double> values);

// "512", "64k", "100k": the figure names carry the sizes they were measured at.
std::string sizeTag(std::int64_t n);

// The 1-minute load average: other work on the machine skews every figure.
double loadAverage();

// Peak resident memory of this process so far, in MiB.
double peakRssMiB();

}  // namespace velloran::bench
