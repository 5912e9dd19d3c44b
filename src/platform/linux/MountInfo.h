#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// One line of /proc/self/mountinfo, with the kernel's octal escapes decoded.
struct MountEntry {
    std::string majorMinor;  // "11:0"
    std::string root;        // the mounted file system's folder that appears at mountPoint
    std::string mountPoint;
    std::string fsType;  // "iso9660", "fuse.fuseiso", ...
    std::string source;  // "/dev/sr0", an image path, or any word a FUSE file system chose

    bool operator==(const MountEntry&) const = default;
};

// The mounts of a mountinfo text, in its order. Malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Undoes the kernel's "\ooo" escapes (space, tab, newline, backslash); other text is kept as is.
std::string decodeMountField(std::string_view field);

}  // namespace velloran
