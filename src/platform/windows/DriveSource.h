#pragma once

#include <vector>

#include "platform/FileServices.h"

namespace velloran {

// Where the drives come from, in the order the services give them.
class DriveSource {
public:
    virtual ~DriveSource() = default;
    virtual std::vector<DriveInfo> drives() = 0;
};

// The machine's drives: every letter GetLogicalDriveStringsW names, in letter order, typed by
// GetDriveTypeW (DRIVE_CDROM is optical, DRIVE_FIXED fixed, the rest other).
class SystemDriveSource : public DriveSource {
public:
    std::vector<DriveInfo> drives() override;

    // The drive type for a GetDriveTypeW value.
    static DriveType typeOf(unsigned win32Type);
};

}  // namespace velloran
