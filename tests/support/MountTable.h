#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velloran::test {

// One line of /proc/self/mountinfo, octal escapes (\040 for a space, ...) decoded.
struct MountEntry {
    int id = 0;
    std::string mountPoint;
    std::string fsType;  // "fuse.fuseiso", "fuse.faultfs", ...
    std::string source;  // "fuseiso", "faultfs", a device, ...
};

std::vector<MountEntry> readMountTable();

// Mounts whose mount point is `dir` or lies below it; `dir` is compared as given, so pass a
// canonical path.
std::vector<MountEntry> mountsUnder(const std::filesystem::path& dir);

// Mounts present now that were not in `before`. Other processes' mounts count too, so to find
// what one test left behind, look below its own folders with mountsUnder instead.
std::vector<MountEntry> mountsAddedSince(const std::vector<MountEntry>& before);

}  // namespace velloran::test
