#pragma once

#include <functional>
#include <optional>

#include "platform/DriveSpeed.h"
#include "platform/linux/DriveSource.h"

namespace velloran {

// CDROM_SELECT_SPEED on the optical drive behind a letter, opened read-only and non-blocking
// (no disc, no privilege needed).
class LinuxDriveSpeed : public DriveSpeed {
public:
    // The system calls it makes, so that tests can see them without a drive.
    struct Calls {
        std::function<int(const char* path, int flags)> open;
        std::function<int(int fd, unsigned long request, int argument)> ioctl;
        std::function<int(int fd)> close;
        static Calls system();
    };
    using DriveLookup = std::function<std::optional<OpticalDrive>(char letter)>;

    explicit LinuxDriveSpeed(DriveLookup drives, Calls calls = Calls::system());
    SpeedAnswer setSpeed(char letter, int times) override;

private:
    DriveLookup m_drives;
    Calls m_calls;
};

}  // namespace velloran
