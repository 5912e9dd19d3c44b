#include "platform/linux/LinuxDriveSpeed.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velloran {

LinuxDriveSpeed::Calls LinuxDriveSpeed::Calls::system()
{
    return {
        [](const char* path, int flags) { return ::open(path, flags); },
        [](int fd, unsigned long request, int argument) { return ::ioctl(fd, request, argument); },
        [](int fd) { return ::close(fd); }};
}

LinuxDriveSpeed::LinuxDriveSpeed(DriveLookup drives, Calls calls)
    : m_drives(std::move(drives)), m_calls(std::move(calls))
{}

SpeedAnswer LinuxDriveSpeed::setSpeed(char letter, int times)
{
    const std::optional<OpticalDrive> drive = m_drives(letter);
    if (!drive)
        return {SpeedAnswer::Kind::NotADrive};
    if (drive->image)
        return {SpeedAnswer::Kind::DiscImage};
    // Only a drive's own device node takes the request; a mount of anything else has no drive.
    if (drive->device.rfind("/dev/", 0) != 0)
        return {SpeedAnswer::Kind::NotADrive};
    const int fd = m_calls.open(drive->device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {SpeedAnswer::Kind::Refused, errno};
    const int result = m_calls.ioctl(fd, CDROM_SELECT_SPEED, times);
    const int code = errno;
    m_calls.close(fd);
    if (result < 0)
        return {SpeedAnswer::Kind::Refused, code};
    return {};
}

}  // namespace velloran
