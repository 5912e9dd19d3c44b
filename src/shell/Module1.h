#pragma once

#include <cstdint>
#include <string>

namespace velloran {

// The program-wide settings. They live in memory from start-up to exit; every reader takes the
// current value at each use.
struct Module1 {
    std::int32_t ReadByteSize = 512;
    bool RescueMode = false;
    std::string RescueFolder;  // empty, or a full folder path ending with "\"
    std::string AppTitle;      // "Velloran" once start-up is done
};

constexpr std::int32_t DefaultReadByteSize = 512;
constexpr std::int32_t MaxReadByteSize = 64 * 1024 * 1024;

}  // namespace velloran
