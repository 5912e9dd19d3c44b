#pragma once

#include <string>

#include "platform/linux/DriveSource.h"

namespace velloran {

// The label of the disc in `drive` (which must have a mount point): read by libblkid from its
// device when that is a block device or image file we may read, else the mount point's last
// name, which desktop automounters take from the label. A probed disc without a label gives "".
std::string volumeLabel(const OpticalDrive& drive);

}  // namespace velloran
