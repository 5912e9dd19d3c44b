#include "app/CommandLineDrives.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/Version.h"
#include "platform/linux/DriveMap.h"
#include "platform/linux/MountInfo.h"

namespace velloran {
namespace {

std::string lastName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CommandLineDrives::CommandLineDrives(DriveSource& machine, std::string mountInfoPath)
    : m_machine(machine), m_mountInfoPath(std::move(mountInfoPath))
{}

std::vector<OpticalDrive> CommandLineDrives::opticalDrives()
{
    std::vector<OpticalDrive> drives = m_machine.opticalDrives();
    drives.insert(drives.end(), m_added.begin(), m_added.end());
    return drives;
}

bool CommandLineDrives::mountsChanged()
{
    const bool machineChanged = m_machine.mountsChanged();
    return std::exchange(m_addedSinceAsked, false) || machineChanged;
}

std::string CommandLineDrives::rootFor(const std::string& argument)
{
    if (const char letter = driveLetterNamed(argument))
        return std::string(1, letter) + ":\\";

    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(argument, error);
    if (error || !std::filesystem::is_directory(folder))
        throw std::runtime_error(argument + ": no such folder, and no drive letter");
    const std::string wanted = folder.string();

    if (!m_files)
        throw std::logic_error("no file services to name drives by");
    // The letters the services have bound, after binding any drive new since they last looked.
    auto letterOfMount = [&]() -> char {
        for (const DriveInfo& drive : m_files->drives()) {
            const std::optional<OpticalDrive> optical = m_files->opticalDrive(drive.letter);
            if (optical && optical->mountPoint == wanted)
                return drive.letter;
        }
        return 0;
    };
    if (const char letter = letterOfMount())
        return std::string(1, letter) + ":\\";
    for (const MountEntry& mount : readMountInfo(m_mountInfoPath)) {
        if (mount.mountPoint != wanted)
            continue;
        if (mount.root != "/")
            throw std::runtime_error(argument + ": a bind mount of a folder, not a whole disc");
        m_added.emplace_back(lastName(wanted), wanted, mount.source, mount.fsType,
                             imageBinding(wanted), true);
        m_addedSinceAsked = true;
        if (const char letter = letterOfMount())
            return std::string(1, letter) + ":\\";
        m_added.pop_back();
        throw std::runtime_error(argument + ": no drive letter is left for it");
    }
    throw std::runtime_error(argument +
                             ": not a mount point (give the folder a disc is mounted on)");
}

ReportHeader CommandLineDrives::headerFor(const std::string& root)
{
    if (!m_files)
        throw std::logic_error("no file services to name drives by");
    return reportHeaderFor(*m_files, root);
}

std::string CommandLineDrives::drivePathOf(const std::string& path, bool folder)
{
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    if (folder && (absolute.empty() || absolute.back() != '/'))
        absolute += '/';
    return DriveMap().toDrivePath('C', absolute);
}

ReportHeader reportHeaderFor(LinuxFileServices& files, const std::string& root)
{
    ReportHeader header;
    header.version = std::string(ProgramVersion);
    // Not an optical drive (any more): the report says so by leaving these empty.
    if (root.empty())
        return header;
    if (const std::optional<OpticalDrive> drive = files.opticalDrive(root[0])) {
        header.mountPoint = drive->mountPoint;
        header.device = drive->device;
    }
    return header;
}

}  // namespace velloran
