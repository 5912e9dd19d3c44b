#pragma once

#include <chrono>
#include <cstdint>

#include "model/RunRecord.h"

namespace velloran {

// Notes how long one read of `file` took: its slowest read, and, past `slowLimit` seconds, the
// read's bytes as a slow range (joined to the range just before it).
void noteReadTime(FileRecord& file, std::int64_t offset, std::int32_t bytes,
                  std::chrono::steady_clock::duration took, double slowLimit);

}  // namespace velloran
