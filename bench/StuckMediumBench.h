#pragma once

#include <filesystem>

namespace velloran::bench {

// The real main window over the real Linux services, with one file whose reads hang and one
// whose copy hangs, as on a damaged disc. Each measurement uses a window of its own.
struct StuckFigures {
    double abortMs = 0;      // abort pressed during the stuck read, to the closing message
    double readStallMs = 0;  // the event loop's longest gap from the click to the abort
    double closeMs = 0;      // window closed during the stuck copy, to where the program exits
    bool copyCancelled = false;
};

StuckFigures measureStuckMedium(const std::filesystem::path& scratch);

}  // namespace velloran::bench
