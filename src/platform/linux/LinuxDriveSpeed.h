#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/DriveSpeed.h"
#include "platform/linux/DriveSource.h"

namespace velloran {

// CDROM_SELECT_SPEED on the optical drive behind a letter, and GET CONFIGURATION through SG_IO
// for the disc's kind; the drive is opened read-only and non-blocking (no disc, no privilege
// needed).
class LinuxDriveSpeed : public DriveSpeed {
public:
    // The system calls it makes, so that tests can see them without a drive.
    struct Calls {
        std::function<int(const char* path, int flags)> open;
        std::function<int(int fd, unsigned long request, int argument)> ioctl;
        std::function<int(int fd)> close;
        // Sends the MMC `command`, which reads into `answer`: the bytes read, or -1 with errno.
        std::function<int(int fd, std::span<const std::uint8_t> command,
                          std::span<std::uint8_t> answer)>
            packet;
        static Calls system();
    };
    using DriveLookup = std::function<std::optional<OpticalDrive>(char letter)>;

    explicit LinuxDriveSpeed(DriveLookup drives, Calls calls = Calls::system());
    SpeedAnswer setSpeed(char letter, int times) override;
    DiscKind discKind(char letter) override;

private:
    // The device node of the optical drive behind `letter`, or "" when there is none.
    std::string driveDevice(char letter, SpeedAnswer& why) const;

    DriveLookup m_drives;
    Calls m_calls;
};

}  // namespace velloran
