/*
 * Keeps, for each file, its slowest read and the byte ranges read past the slow limit, merging a
 * slow read into the previous range when it starts right after it.
 */
#include "check/ReadTimes.h"

#include <algorithm>

namespace velloran {

void noteReadTime(FileRecord& file, std::int64_t offset, std::int32_t bytes,
                  std::chrono::steady_clock::duration took, double slowLimit)
{
    const double seconds = std::chrono::duration<double>(took).count();
    file.slowestRead = std::max(file.slowestRead.value_or(0.0), seconds);
    if (seconds <= slowLimit || bytes <= 0)
        return;
    // The range end is inclusive: 4,096 bytes at offset 8,192 end at 12,287.
    const std::int64_t last = offset + bytes - 1;
    if (!file.slowRanges.empty() && file.slowRanges.back().lastByte + 1 == offset) {
        SlowRange& range = file.slowRanges.back();
        range.lastByte = last;
        range.slowestSeconds = std::max(range.slowestSeconds, seconds);
        return;
    }
    file.slowRanges.push_back({offset, last, seconds});
}

}  // namespace velloran
