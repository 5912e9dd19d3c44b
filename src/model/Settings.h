#pragma once

#include <cstdint>
#include <string>

namespace velloran {

// The program-wide settings. They live in memory from start-up to exit; every reader takes the
// current value at each use.
constexpr std::int32_t DefaultBlockSize = 512;
constexpr std::int32_t MaxBlockSize = 64 * 1024 * 1024;

struct Settings {
    std::int32_t blockSize = DefaultBlockSize;
    bool rescueMode = false;
    std::string rescueFolder;  // empty, or a full folder path ending with "\"
    std::string appTitle;      // "Velloran" once start-up is done
};

}  // namespace velloran
