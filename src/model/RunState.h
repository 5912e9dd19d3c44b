#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velloran {

// A run lists at most this many files and queues at most this many folders (the root included).
constexpr std::size_t MaxListedFiles = 100000;
constexpr std::size_t MaxQueuedFolders = 100000;

struct ListedFile {
    // Held once and shared with the lists that show it: a disc of 100,000 files with long paths
    // would otherwise keep three copies of every path.
    std::shared_ptr<const std::string> path;
    // 64-bit: a DVD holds files of 4 GiB and more than 2 GiB in all.
    std::int64_t size = 0;
};

// The run state of the main window; it lives as long as the window.
struct RunState {
    // The chosen drive's root ("E:\"), where the next listing starts; "" while none is chosen.
    std::string discRoot;
    bool abortRequested = false;
    // The folders met so far, breadth-first from the root; the first `foldersListed` are done.
    std::vector<std::string> folderQueue;
    std::size_t foldersListed = 0;
    // In listing order: file k of the run (counted from 1) is listedFiles[k - 1].
    std::vector<ListedFile> listedFiles;
    std::int64_t totalBytes = 0;
};

}  // namespace velloran
