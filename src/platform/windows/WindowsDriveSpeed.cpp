#include "platform/windows/WindowsDriveSpeed.h"

#include <algorithm>
#include <string>
#include <utility>

#include <windows.h>

// After windows.h, whose types they use.
#include <winioctl.h>

#include <ntddcdrm.h>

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
                const DWORD code = done ? 0 : ::GetLastError();
                ::CloseHandle(drive);
                return code;
            }};
}

WindowsDriveSpeed::WindowsDriveSpeed(Calls calls) : m_calls(std::move(calls)) {}

SpeedAnswer WindowsDriveSpeed::setSpeed(char letter, int times)
{
    const wchar_t drive = static_cast<wchar_t>(letter);
    if (m_calls.driveType(std::wstring{drive, L':', L'\\'}) != DRIVE_CDROM)
        return {SpeedAnswer::Kind::NotADrive};
    // 1x as the drives count it for CDs, 176 kB/s; the maximum is asked as 0xFFFF.
    const unsigned short kilobytes =
        times == 0 ? 0xFFFF : static_cast<unsigned short>(std::min(times * 176, 0xFFFE));
    if (const unsigned long code =
            m_calls.setSpeed(std::wstring{L'\\', L'\\', L'.', L'\\', drive, L':'}, kilobytes);
        code != 0)
        return {SpeedAnswer::Kind::Refused, static_cast<int>(code)};
    return {};
}

}  // namespace velloran
