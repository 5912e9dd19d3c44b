#pragma once

#include <cstdint>

namespace velloran {

// Where the run is; the error recording routes a failure by the phase in effect.
enum class Phase {
    Idle,
    Listing,       // the disc is being listed; failures become notes in the other-errors box
    Preparing,     // the listing is done, the counters and buttons are being set
    Opening,       // the current file is being shown and opened
    Opened,        // the current file is open, no block read yet
    BeforeBlock,   // the next block's size is being worked out
    ReadingBlock,  // a block is being read
    AfterBlock,    // a block was read; the progress is being shown
};

// Lives for one run; every field starts at 0 or empty.
struct RunContext {
    Phase phase = Phase::Idle;
    std::int32_t currentFile = 0;
    bool currentFileFailed = false;
    std::int32_t errorCount = 0;
    // Files with a failure (and failures of no file): in map mode a file may have many.
    std::int32_t failedFiles = 0;
    std::int64_t currentBlock = 0;
    // The block size taken when the current file's reading began; it holds for the whole file.
    std::int32_t blockSize = 0;
    std::int64_t fullBlocks = 0;
    std::int32_t lastBlockSize = 0;
    std::int64_t bytesDone = 0;
};

}  // namespace velloran
