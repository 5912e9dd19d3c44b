#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velloran::bench {

struct WalkResult {
    std::vector<std::string> files;  // full paths, in breadth-first order
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
};

// What any lister must do at least: breadth-first, opendir/readdir of each folder and fstatat
// (not following links) of each entry, keeping each file's path.
WalkResult bareWalk(const std::string& root);

// What any read check must do at least, with the program's own system calls: open (read-only,
// no follow, non-blocking), fstat, drop the cached pages, pread `blockSize` bytes at increasing
// offsets (the last block short), close. Returns the bytes read.
std::int64_t bareRead(const std::vector<std::string>& files, std::int32_t blockSize);

}  // namespace velloran::bench
