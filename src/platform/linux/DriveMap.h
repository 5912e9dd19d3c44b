#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/DriveSource.h"

namespace velloran {

// The one translation between drive-letter paths and Linux paths. C:\ is "/"; the optical drives
// take D:, E:, ... in the order given (letters after Z are dropped). Failures throw PlatformError:
// EINVAL for a path that is not in drive-letter form, ENODEV for an unknown letter, ENOMEDIUM for
// an optical drive without a disc, EILSEQ for a Linux name that holds a backslash.
class DriveMap {
public:
    DriveMap() = default;
    explicit DriveMap(std::vector<OpticalDrive> opticalDrives);

    // C: (fixed) first, then the optical drives.
    std::vector<DriveInfo> drives() const;

    // "E:\DOCS\A.TXT" -> "<mount point of E:>/DOCS/A.TXT"; a trailing "\" becomes a trailing "/".
    std::string toLinux(std::string_view drivePath) const;

    // The reverse, for a Linux path at or under the root of drive `letter`:
    // ('C', "/home/ann/save/") -> "C:\home\ann\save\".
    std::string toDrivePath(char letter, std::string_view linuxPath) const;

    // The optical drive behind `letter`; throws ENODEV when there is none (C: included).
    const OpticalDrive& optical(char letter) const;

    // "X:\" exactly.
    static bool isRoot(std::string_view drivePath);

    // A Linux file name can be written in a drive-letter path when it holds no backslash.
    static bool nameFits(std::string_view name)
    {
        return name.find('\\') == std::string_view::npos;
    }

private:
    // "/" for C:, the mount point without its trailing "/" for a drive with a disc.
    std::string rootOf(char letter) const;

    std::vector<OpticalDrive> m_optical;
};

}  // namespace velloran
