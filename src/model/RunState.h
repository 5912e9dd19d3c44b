#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velloran {

constexpr std::int32_t TableSize = 100000;

// The run state of the main window. The tables are indexed 1 to TableSize (entry 0 is unused),
// keep their size for the window's life and are never cleared.
struct RunState {
    bool abortRequested = false;
    std::vector<std::string> folderQueue = std::vector<std::string>(TableSize + 1);
    std::int32_t folderHead = 0;
    std::int32_t folderTail = 0;
    std::vector<std::string> filePaths = std::vector<std::string>(TableSize + 1);
    // Sizes are 64-bit: a DVD holds files of 4 GiB and more than 2 GiB in all.
    std::vector<std::int64_t> fileSizes = std::vector<std::int64_t>(TableSize + 1);
    std::int32_t fileCount = 0;
    std::int64_t totalBytes = 0;
};

}  // namespace velloran
