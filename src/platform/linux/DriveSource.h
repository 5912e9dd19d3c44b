#pragma once

#include <string>
#include <vector>

namespace velloran {

struct OpticalDrive {
    std::string name;        // "sr0", or an image mount's last name; for sorting and diagnostics
    std::string mountPoint;  // empty: no disc in the drive
    std::string device;      // what a volume label is probed from: "/dev/sr0", an image file, ...
    std::string fsType;

    bool operator==(const OpticalDrive&) const = default;
};

// Where the optical drives come from, in drive-letter order (D:, E:, ...).
class DriveSource {
public:
    virtual ~DriveSource() = default;
    virtual std::vector<OpticalDrive> opticalDrives() = 0;
};

// The machine's drives: every /sys/class/block/sr* (with or without a disc) by device number,
// then the mounted disc images (iso9660, udf, fuse.fuseiso) in mount order.
class SystemDriveSource : public DriveSource {
public:
    explicit SystemDriveSource(std::string sysBlockRoot = "/sys/class/block",
                               std::string mountInfoPath = "/proc/self/mountinfo");
    std::vector<OpticalDrive> opticalDrives() override;

private:
    std::string m_sysBlockRoot;
    std::string m_mountInfoPath;
};

// A fixed list, so that tests and the benchmark can declare any folder or mount a disc.
class FixedDriveSource : public DriveSource {
public:
    explicit FixedDriveSource(std::vector<OpticalDrive> drives);
    std::vector<OpticalDrive> opticalDrives() override;

private:
    std::vector<OpticalDrive> m_drives;
};

}  // namespace velloran
