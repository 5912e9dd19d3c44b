#pragma once

#include <functional>
#include <string>

#include "platform/DriveSpeed.h"

namespace velloran {

// IOCTL_CDROM_SET_SPEED on the CD-ROM drive behind a letter (\\.\D:).
class WindowsDriveSpeed : public DriveSpeed {
public:
    // The calls it makes, so that tests can see them without a drive. `driveType`: as
    // GetDriveTypeW of "D:\"; `setSpeed`: opens `device`, sends the request of `kilobytes` a
    // second for reading (0xFFFF: the maximum), closes; 0 or the failure code.
    struct Calls {
        std::function<unsigned(const std::wstring& root)> driveType;
        std::function<unsigned long(const std::wstring& device, unsigned short kilobytes)> setSpeed;
        static Calls system();
    };

    explicit WindowsDriveSpeed(Calls calls = Calls::system());
    SpeedAnswer setSpeed(char letter, int times) override;

private:
    Calls m_calls;
};

}  // namespace velloran
