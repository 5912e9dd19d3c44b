#pragma once

#include <filesystem>

namespace velloran::bench {

// The real main window over the real Linux services, with one file whose reads hang, one whose
// copy hangs and a volume label that takes 5 s, as on a damaged disc. Each measurement uses a
// window of its own.
struct StuckFigures {
    double abortMs = 0;      // abort pressed during the stuck read, to the closing message
    double readStallMs = 0;  // the event loop's longest gap from the click to the abort
    double closeMs = 0;      // window closed during the stuck copy, to where the program exits
    bool copyCancelled = false;
    // The event loop's longest gap from the click on refreshButton to its answer shown, while
    // the disc's label holds the refresh.
    double labelStallMs = 0;
    double labelRefreshMs = 0;  // that click to the answer shown
};

StuckFigures measureStuckMedium(const std::filesystem::path& scratch);

}  // namespace velloran::bench
