#include "platform/linux/LinuxDriveSpeed.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velloran {
namespace {

// A drive answers GET CONFIGURATION from its own memory, without the disc; one that takes longer
// is not waited for.
constexpr unsigned PacketTimeoutMs = 5000;

int sendPacket(int fd, std::span<const std::uint8_t> command, std::span<std::uint8_t> answer)
{
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(command.size());
    // SG_IO only reads the command.
    io.cmdp = const_cast<std::uint8_t*>(command.data());
    io.dxferp = answer.data();
    io.dxfer_len = static_cast<unsigned>(answer.size());
    io.sbp = sense.data();
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.timeout = PacketTimeoutMs;
    if (::ioctl(fd, SG_IO, &io) < 0)
        return -1;
    if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(answer.size()) - io.resid;
}

}  // namespace

LinuxDriveSpeed::Calls LinuxDriveSpeed::Calls::system()
{
    return {
        [](const char* path, int flags) { return ::open(path, flags); },
        [](int fd, unsigned long request, int argument) { return ::ioctl(fd, request, argument); },
        [](int fd) { return ::close(fd); }, &sendPacket};
}

LinuxDriveSpeed::LinuxDriveSpeed(DriveLookup drives, Calls calls)
    : m_drives(std::move(drives)), m_calls(std::move(calls))
{}

std::string LinuxDriveSpeed::driveDevice(char letter, SpeedAnswer& why) const
{
    const std::optional<OpticalDrive> drive = m_drives(letter);
    if (!drive) {
        why = {SpeedAnswer::Kind::NotADrive};
        return {};
    }
    if (drive->image) {
        why = {SpeedAnswer::Kind::DiscImage};
        return {};
    }
    // Only a drive's own device node takes the request; a mount of anything else has no drive.
    if (drive->device.rfind("/dev/", 0) != 0) {
        why = {SpeedAnswer::Kind::NotADrive};
        return {};
    }
    return drive->device;
}

SpeedAnswer LinuxDriveSpeed::setSpeed(char letter, int times)
{
    SpeedAnswer why;
    const std::string device = driveDevice(letter, why);
    if (device.empty())
        return why;
    // "4x" of a DVD is a DVD's 4x, not a CD's.
    const int multiple = times == 0 ? 0 : cdMultipleFor(times, discKind(letter));
    const int fd = m_calls.open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {SpeedAnswer::Kind::Refused, errno};
    const int result = m_calls.ioctl(fd, CDROM_SELECT_SPEED, multiple);
    const int code = errno;
    m_calls.close(fd);
    if (result < 0)
        return {SpeedAnswer::Kind::Refused, code};
    return {};
}

DiscKind LinuxDriveSpeed::discKind(char letter)
{
    SpeedAnswer why;
    const std::string device = driveDevice(letter, why);
    if (device.empty())
        return DiscKind::Unknown;
    const int fd = m_calls.open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return DiscKind::Unknown;
    // GET CONFIGURATION: the current features (RT 1) from feature 0, only the 8-byte header.
    constexpr std::array<std::uint8_t, 10> command{
        GPCMD_GET_CONFIGURATION, 1, 0, 0, 0, 0, 0, 0, 8, 0};
    std::array<std::uint8_t, 8> header{};
    const int got = m_calls.packet(fd, command, header);
    m_calls.close(fd);
    if (got < 0)
        return DiscKind::Unknown;
    return discKindOfConfiguration(
        std::span(header).first(std::min(static_cast<std::size_t>(got), header.size())));
}

}  // namespace velloran
