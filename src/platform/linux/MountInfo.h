#pragma once

#include <string>
#include <vector>

namespace velloran {

// One mount of a mountinfo table, as libmount reads it (escapes decoded).
struct MountEntry {
    int id = 0;              // the kernel's mount id; reused only after the mount is gone
    std::string majorMinor;  // "11:0"
    std::string root;        // the mounted file system's folder that appears at mountPoint
    std::string mountPoint;
    std::string fsType;  // "iso9660", "fuse.fuseiso", ...
    std::string source;  // "/dev/sr0", an image path, or any word a FUSE file system chose

    bool operator==(const MountEntry&) const = default;
};

// The mounts of the mountinfo file at `path` (normally /proc/self/mountinfo), in its order.
// Lines libmount cannot parse are skipped; a file that cannot be read gives no mounts.
std::vector<MountEntry> readMountInfo(const std::string& path);

}  // namespace velloran
