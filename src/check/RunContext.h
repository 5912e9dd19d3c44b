#pragma once

#include <cstdint>
#include <string_view>

namespace velloran {

// The step markers of a run; the error recording routes a failure by the one in effect.
enum class StepMarker { None, Before, Before1, Open, OpenRead, DashRead, Read, ReadDash };

constexpr std::string_view markerText(StepMarker marker)
{
    switch (marker) {
    case StepMarker::None: return "";
    case StepMarker::Before: return "before";
    case StepMarker::Before1: return "before1";
    case StepMarker::Open: return "open";
    case StepMarker::OpenRead: return "open-read";
    case StepMarker::DashRead: return "-read";
    case StepMarker::Read: return "read";
    case StepMarker::ReadDash: return "read-";
    }
    return "";
}

// Lives for one run; every field starts at 0 or empty.
struct RunContext {
    StepMarker Step = StepMarker::None;
    std::int32_t FileIndex = 0;
    bool FileError = false;
    std::int32_t ErrorCount = 0;
    std::int64_t BlockIndex = 0;
    // The block size taken when the current file's reading began; it holds for the whole file.
    std::int32_t BlockSize = 0;
    std::int64_t FullBlocks = 0;
    std::int32_t LastBlockSize = 0;
    std::int64_t BytesDone = 0;
};

}  // namespace velloran
