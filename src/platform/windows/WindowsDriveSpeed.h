#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DriveSpeed.h"

namespace velloran {

// IOCTL_CDROM_SET_SPEED on the CD-ROM drive behind a letter (\\.\D:), and
// IOCTL_CDROM_GET_CONFIGURATION for the disc's kind.
class WindowsDriveSpeed : public DriveSpeed {
public:
    // The calls it makes, so that tests can see them without a drive. `driveType`: as
    // GetDriveTypeW of "D:\"; `setSpeed`: opens `device`, sends the request of `kilobytes` a
    // second for reading (0xFFFF: the maximum), closes; 0 or the failure code. `configuration`:
    // opens `device`, asks for the configuration's header with the current profile into
    // `header` (the bytes the drive gave), closes; 0 or the failure code.
    struct Calls {
        std::function<unsigned(const std::wstring& root)> driveType;
        std::function<unsigned long(const std::wstring& device, unsigned short kilobytes)> setSpeed;
        std::function<unsigned long(const std::wstring& device, std::vector<std::uint8_t>& header)>
            configuration;
        static Calls system();
    };

    explicit WindowsDriveSpeed(Calls calls = Calls::system());
    SpeedAnswer setSpeed(char letter, int times) override;
    DiscKind discKind(char letter) override;

private:
    Calls m_calls;
};

}  // namespace velloran
