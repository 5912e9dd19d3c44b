#pragma once

#include <cstdint>
#include <filesystem>

namespace velloran::bench {

struct GeneratedTree {
    std::int64_t files = 0;
    std::int64_t folders = 0;  // the root not counted
    std::int64_t bytes = 0;
};

// `files` files of `bytesEach` bytes each, directly in `root` (created).
GeneratedTree makeLargeFiles(const std::filesystem::path& root, int files, std::int64_t bytesEach);

// `files` small files (1 to 2,000 bytes) spread evenly over `folders` folders under `root`
// (created): up to ten top folders, the others inside them, the root holding none, so the
// listing walks two levels breadth-first.
GeneratedTree makeSmallFiles(const std::filesystem::path& root, int files, int folders);

// `failing` empty files whose names hold a backslash (each is a failure of the listing) and one
// good file, directly in `root` (created).
void makeFailingEntries(const std::filesystem::path& root, int failing);

}  // namespace velloran::bench
