/*
 * Lists the machine's drives as drive letters with a type. It reads the NUL-separated root list
 * from `GetLogicalDriveStringsW`, keeps only plain "X:\" roots with upper-case letters, and maps
 * each `GetDriveTypeW` value through `typeOf`.
 */
#include "platform/windows/DriveSource.h"

#include <windows.h>

#include <string>

#include "platform/PlatformError.h"

namespace velloran {

DriveType SystemDriveSource::typeOf(unsigned win32Type)
{
    switch (win32Type) {
    case DRIVE_CDROM: return DriveType::Optical;
    case DRIVE_FIXED: return DriveType::Fixed;
    // Any other value, for example removable or network drives, is `Other`.
    default: return DriveType::Other;
    }
}

std::vector<DriveInfo> SystemDriveSource::drives()
{
    // "C:\<NUL>D:\<NUL>...<NUL>"; the size asked for grows if a drive appears meanwhile.
    std::wstring roots(128, L'\0');
    for (;;) {
        const DWORD length =
            ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
        // A failure throws with the system's error code.
        if (length == 0)
            throw PlatformError(static_cast<int>(::GetLastError()), "cannot list the drives");
        // A result below the buffer size is the length written, without the final NUL. Otherwise
        // it is the size needed, so the buffer is enlarged and the call repeated.
        if (length < roots.size()) {
            roots.resize(length);
            break;
        }
        roots.assign(length + 1, L'\0');
    }

    std::vector<DriveInfo> drives;
    for (std::size_t start = 0; start < roots.size();) {
        const std::size_t end = roots.find(L'\0', start);
        std::wstring root = roots.substr(start, end - start);
        // A root that is not followed by a NUL ends the scan.
        start = end == std::wstring::npos ? roots.size() : end + 1;
        if (root.size() == 3 && root[0] >= L'a' && root[0] <= L'z')
            root[0] = static_cast<wchar_t>(root[0] - L'a' + L'A');
        // Only plain drive letters; a mounted folder is reached through its drive.
        if (root.size() != 3 || root[0] < L'A' || root[0] > L'Z' || root[1] != L':')
            continue;
        drives.push_back({static_cast<char>(root[0]), typeOf(::GetDriveTypeW(root.c_str()))});
    }
    return drives;
}

}  // namespace velloran
