#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ListedFile.h"
#include "model/RunRecord.h"

namespace velloran {

// A run lists at most this many files and queues at most this many folders (the root included).
constexpr std::size_t MaxListedFiles = 100000;
constexpr std::size_t MaxQueuedFolders = 100000;

// The run state of the main window; it lives as long as the window.
struct RunState {
    // The chosen drive's root ("E:\"), where the next listing starts; "" while none is chosen.
    std::string discRoot;
    // The chosen entry's label, as the drive list shows it.
    std::string discLabel;
    // The folders met so far, breadth-first from the root; the first `foldersListed` are done.
    std::vector<std::string> folderQueue;
    std::size_t foldersListed = 0;
    // In listing order: file k of the run (counted from 1) is listedFiles[k - 1].
    std::vector<ListedFile> listedFiles;
    std::int64_t totalBytes = 0;
    // The current or last run's results, kept until the next run begins.
    RunRecord lastRun;
};

}  // namespace velloran
