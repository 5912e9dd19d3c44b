#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/MountWatch.h"

namespace velloran {

struct OpticalDrive {
    OpticalDrive() = default;
    OpticalDrive(std::string name, std::string mountPoint, std::string device, std::string fsType,
                 std::string binding = {}, bool image = false)
        : name(std::move(name)), mountPoint(std::move(mountPoint)), device(std::move(device)),
          fsType(std::move(fsType)), binding(std::move(binding)), image(image)
    {}

    std::string name;        // "sr0", or an image mount's last name; for sorting and diagnostics
    std::string mountPoint;  // empty: no disc in the drive
    std::string device;      // what a volume label is probed from: "/dev/sr0", an image file, ...
    std::string fsType;
    // What the drive's letter stays bound to. An optical drive ("sr0", the default: its name)
    // keeps it whatever disc it holds; a disc image keeps it while an image is mounted at its
    // mount point (imageBinding), as the letter names that place to the user.
    std::string binding;
    bool image = false;

    bool operator==(const OpticalDrive&) const = default;
};

// The binding of a disc image mounted at `mountPoint`: "mount /media/x".
inline std::string imageBinding(const std::string& mountPoint) { return "mount " + mountPoint; }
// The binding of a disc read through its device or image file `source`, mounted nowhere.
inline std::string discBinding(const std::string& source) { return "disc " + source; }

// Where the optical drives come from, in drive-letter order (D:, E:, ...).
class DriveSource {
public:
    virtual ~DriveSource() = default;
    virtual std::vector<OpticalDrive> opticalDrives() = 0;
    // True when the mounts may have changed since the last opticalDrives(), which then gives
    // the new state. Cheap enough to ask before every use of a drive path.
    virtual bool mountsChanged() = 0;
};

// The machine's drives: every /sys/class/block/sr* (with or without a disc) by device number,
// then the mounted disc images (iso9660, udf, fuse.fuseiso) in mount order, only the top one of
// mounts stacked on one mount point. The mount table is read by libmount;
// /proc/self/mountinfo is watched by libmount's monitor, any other table file (tests) by inotify.
class SystemDriveSource : public DriveSource {
public:
    explicit SystemDriveSource(std::string sysBlockRoot = "/sys/class/block",
                               std::string mountInfoPath = "/proc/self/mountinfo");
    std::vector<OpticalDrive> opticalDrives() override;
    bool mountsChanged() override;

private:
    std::string m_sysBlockRoot;
    std::string m_mountInfoPath;
    std::unique_ptr<MountWatch> m_watch;
};

// A fixed list, so that tests and the benchmark can declare any folder or mount a disc.
class FixedDriveSource : public DriveSource {
public:
    explicit FixedDriveSource(std::vector<OpticalDrive> drives);
    std::vector<OpticalDrive> opticalDrives() override;
    bool mountsChanged() override { return false; }

private:
    std::vector<OpticalDrive> m_drives;
};

}  // namespace velloran
