/*
 * Sets a CD-ROM drive's read speed and tells the kind of disc in it, through Win32 calls held in a
 * Calls set so that tests can replace them. Both public methods first check through the root path
 * "D:\" that the letter names an optical drive, then talk to the device path "\\.\D:". setSpeed
 * asks discKind for the disc's kind before it converts a multiple into kilobytes a second. So one
 * speed request checks the drive type twice and opens the device twice: once for the
 * configuration, once for the speed.
 */
#include "platform/windows/WindowsDriveSpeed.h"

#include <algorithm>
#include <string>
#include <utility>

#include <windows.h>

// After windows.h, whose types they use.
#include <winioctl.h>

#include <ntddcdrm.h>
#include <ntddmmc.h>

namespace velloran {

WindowsDriveSpeed::Calls WindowsDriveSpeed::Calls::system()
{
    return {[](const std::wstring& root) { return ::GetDriveTypeW(root.c_str()); },
            [](const std::wstring& device, unsigned short kilobytes) -> unsigned long {
                HANDLE drive = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
                if (drive == INVALID_HANDLE_VALUE)
                    return ::GetLastError();
                CDROM_SET_SPEED request{};
                request.RequestType = CdromSetSpeed;
                request.ReadSpeed = kilobytes;
                request.WriteSpeed = 0xFFFF;
                request.RotationControl = CdromDefaultRotation;
                DWORD returned = 0;
                const BOOL done = ::DeviceIoControl(drive, IOCTL_CDROM_SET_SPEED, &request,
                                                    sizeof request, nullptr, 0, &returned, nullptr);
                // The error is taken before CloseHandle, which could change the last error.
                const DWORD code = done ? 0 : ::GetLastError();
                ::CloseHandle(drive);
                return code;
            },
            [](const std::wstring& device, std::vector<std::uint8_t>& header) -> unsigned long {
                // Reading needs no write access, unlike a speed.
                HANDLE drive =
                    ::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
                if (drive == INVALID_HANDLE_VALUE)
                    return ::GetLastError();
                GET_CONFIGURATION_IOCTL_INPUT request{};
                request.Feature = FeatureProfileList;
                request.RequestType = SCSI_GET_CONFIGURATION_REQUEST_TYPE_CURRENT;
                // There is room for the header only, so the drive's answer is cut to it; the
                // header alone carries the current profile.
                header.assign(sizeof(GET_CONFIGURATION_HEADER), 0);
                DWORD returned = 0;
                const BOOL done = ::DeviceIoControl(
                    drive, IOCTL_CDROM_GET_CONFIGURATION, &request, sizeof request, header.data(),
                    static_cast<DWORD>(header.size()), &returned, nullptr);
                const DWORD code = done ? 0 : ::GetLastError();
                ::CloseHandle(drive);
                // Trimmed to the bytes the drive gave, never more than the buffer; empty after a
                // failure.
                header.resize(done ? std::min<std::size_t>(returned, header.size()) : 0);
                return code;
            }};
}

// Tests pass their own Calls; the default argument uses the system ones.
WindowsDriveSpeed::WindowsDriveSpeed(Calls calls) : m_calls(std::move(calls)) {}

SpeedAnswer WindowsDriveSpeed::setSpeed(char letter, int times)
{
    const wchar_t drive = static_cast<wchar_t>(letter);
    // A letter that is not an optical drive, or names no drive at all, is answered before any
    // device is opened.
    if (m_calls.driveType(std::wstring{drive, L':', L'\\'}) != DRIVE_CDROM)
        return {SpeedAnswer::Kind::NotADrive};
    // 1x as the drives count it for CDs, 176 kB/s, a DVD's 4x as a DVD's; the maximum is asked
    // as 0xFFFF.
    const unsigned short kilobytes =
        times == 0 ? 0xFFFF
                   : static_cast<unsigned short>(
                         std::min(cdMultipleFor(times, discKind(letter)) * 176, 0xFFFE));
    // The request sent: 0 times asks for the maximum, 0xFFFF; any other multiple becomes
    // cdMultipleFor's result times 176, capped at 0xFFFE so that no asked speed reads as the
    // maximum. For example, 8 gives 1408 and 400 gives 65534. A failure code goes back in the
    // Refused answer.
    if (const unsigned long code =
            m_calls.setSpeed(std::wstring{L'\\', L'\\', L'.', L'\\', drive, L':'}, kilobytes);
        code != 0)
        return {SpeedAnswer::Kind::Refused, static_cast<int>(code)};
    return {};
}

DiscKind WindowsDriveSpeed::discKind(char letter)
{
    const wchar_t drive = static_cast<wchar_t>(letter);
    if (m_calls.driveType(std::wstring{drive, L':', L'\\'}) != DRIVE_CDROM)
        return DiscKind::Unknown;
    std::vector<std::uint8_t> header;
    // A drive that cannot be opened or gives no configuration counts as Unknown.
    if (m_calls.configuration(std::wstring{L'\\', L'\\', L'.', L'\\', drive, L':'}, header) != 0)
        return DiscKind::Unknown;
    return discKindOfConfiguration(header);
}

}  // namespace velloran
