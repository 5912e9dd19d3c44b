/*
 * Answers the command line's drive questions on Windows from a DriveSource. rootFor checks a drive
 * letter and remembers each fixed or removable drive it accepts, and drives() then lists those as
 * optical so the check can read them. headerFor fills a report header from the volume at a root,
 * and drivePathOf turns a path into an upper-case drive-letter path. The remembered letters are
 * shared under a mutex.
 */
#include "app/WindowsCommandLineDrives.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "model/Version.h"
#include "platform/PlatformError.h"
#include "platform/windows/NativePath.h"
#include "platform/windows/WideText.h"

namespace velloran {

WindowsCommandLineDrives::WindowsCommandLineDrives(DriveSource& machine) : m_machine(machine) {}

std::vector<DriveInfo> WindowsCommandLineDrives::drives()
{
    std::vector<DriveInfo> drives = m_machine.drives();
    const std::lock_guard lock(m_mutex);
    // Only letters accepted by rootFor are changed; the others keep the type the machine gives.
    for (DriveInfo& drive : drives)
        if (m_added.count(drive.letter) != 0)
            drive.type = DriveType::Optical;
    return drives;
}

std::string WindowsCommandLineDrives::rootFor(const std::string& argument)
{
    const char letter = driveLetterNamed(argument);
    if (letter == 0)
        throw std::runtime_error(argument + ": not a drive letter (give D:, D or D:\\)");
    const std::string root = std::string(1, letter) + ":\\";
    const std::vector<DriveInfo> known = m_machine.drives();
    const auto drive = std::find_if(known.begin(), known.end(),
                                    [letter](const DriveInfo& d) { return d.letter == letter; });
    if (drive == known.end())
        throw std::runtime_error(argument + ": there is no drive " + root);
    // An optical drive is checked as it is and needs no remembering.
    if (drive->type == DriveType::Optical)
        return root;
    const UINT type = ::GetDriveTypeW(toWide(root).c_str());
    // Any other type, such as a network drive, is refused.
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE)
        throw std::runtime_error(argument + ": " + root +
                                 " is no optical, fixed or removable drive (see --list-drives)");
    const std::lock_guard lock(m_mutex);
    m_added.insert(letter);
    return root;
}

ReportHeader WindowsCommandLineDrives::headerFor(const std::string& root)
{
    ReportHeader header;
    header.version = std::string(ProgramVersion);
    if (root.size() != 3)
        return header;
    const std::wstring wideRoot = toWide(root);
    // No disc: the report says so by leaving these empty. Its root is asked first, as Wine gives
    // a volume to a drive without a disc.
    if (::GetFileAttributesW(wideRoot.c_str()) == INVALID_FILE_ATTRIBUTES ||
        !::GetVolumeInformationW(wideRoot.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                 0))
        return header;
    header.mountPoint = root;
    header.readThrough = "file system";
    wchar_t volume[64] = {};
    // On failure the device stays empty while the mount point is still given.
    if (::GetVolumeNameForVolumeMountPointW(wideRoot.c_str(), volume, 64))
        header.device = toUtf8(volume);
    return header;
}

std::string WindowsCommandLineDrives::drivePathOf(const std::string& path, bool folder)
{
    std::wstring full = completedPath(toWide(path));
    if (full.empty())
        throw PlatformError(static_cast<int>(::GetLastError()), "cannot complete " + path);
    // A network path or a device is not where the logic's paths lead.
    const bool drivePath =
        full.size() >= 3 && full[1] == L':' && full[2] == L'\\' &&
        ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z'));
    // A path such as \\server\share fails here, since its second character is no colon.
    if (!drivePath)
        throw PlatformError(ERROR_BAD_PATHNAME, "not on a drive: " + path);
    if (full[0] >= L'a')
        full[0] = static_cast<wchar_t>(full[0] - L'a' + L'A');
    // With folder set, c:\work becomes C:\work\.
    if (folder && full.back() != L'\\')
        full += L'\\';
    return toUtf8(full);
}

}  // namespace velloran
