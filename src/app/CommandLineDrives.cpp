/*
 * Turns the drive names given on the command line into drive-letter roots, and builds the report
 * header for such a root. CommandLineDrives wraps the machine's own DriveSource. When a mount
 * point, block device or image file has no letter yet, rootFor appends an OpticalDrive for it to
 * m_added and raises the flag that mountsChanged reports, so the file services bind it on their
 * next look. setFileServices must be called before rootFor or headerFor. reportHeaderFor copies
 * the services' binding into the header and indexes every file's sector runs once, so later
 * lookups by path are cheap.
 */
#include "app/CommandLineDrives.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "model/Version.h"
#include "platform/linux/DriveMap.h"
#include "platform/linux/MountInfo.h"

namespace velloran {
namespace {

// Returns the text after the last '/', or the whole path when there is none: "/mnt/disc" gives
// "disc", and "/mnt/" gives "".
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
    // The machine's drives come first and the added ones after, so the machine's drives keep their
    // positions.
    std::vector<OpticalDrive> drives = m_machine.opticalDrives();
    drives.insert(drives.end(), m_added.begin(), m_added.end());
    return drives;
}

bool CommandLineDrives::mountsChanged()
{
    // The machine is asked first and on every call, so its own change is consumed even when the
    // added flag alone would already answer true.
    const bool machineChanged = m_machine.mountsChanged();
    // Clearing the flag here means an addition is reported as a change only once.
    return std::exchange(m_addedSinceAsked, false) || machineChanged;
}

std::string CommandLineDrives::rootFor(const std::string& argument)
{
    if (const char letter = driveLetterNamed(argument))
        return std::string(1, letter) + ":\\";

    std::error_code error;
    // canonical resolves links and relative names, so the comparisons below use the same resolved
    // form as the mount points; it fails when the path does not exist.
    const std::filesystem::path folder = std::filesystem::canonical(argument, error);
    // This check comes after the letter case, because a plain letter needs no services.
    if (!m_files)
        throw std::logic_error("no file services to name drives by");
    // An existing path that is not a folder may be a device or an image.
    if (!error && !std::filesystem::is_directory(folder))
        return rootForDisc(argument, folder.string());
    if (error)
        throw std::runtime_error(argument + ": no such folder, and no drive letter");
    const std::string wanted = folder.string();

    // The letters the services have bound, after binding any drive new since they last looked.
    auto letterOfMount = [&]() -> char {
        for (const DriveInfo& drive : m_files->drives()) {
            const std::optional<OpticalDrive> optical = m_files->opticalDrive(drive.letter);
            if (optical && optical->mountPoint == wanted)
                return drive.letter;
        }
        return 0;
    };
    // A mount the machine already lists, or one added earlier, already has a letter, so nothing is
    // added for it.
    if (const char letter = letterOfMount())
        return std::string(1, letter) + ":\\";
    for (const MountEntry& mount : readMountInfo(m_mountInfoPath)) {
        if (mount.mountPoint != wanted)
            continue;
        // A mountinfo root other than "/" means only a subfolder of the source is mounted there.
        if (mount.root != "/")
            throw std::runtime_error(argument + ": a bind mount of a folder, not a whole disc");
        m_added.emplace_back(lastName(wanted), wanted, mount.source, mount.fsType,
                             imageBinding(wanted), true);
        m_addedSinceAsked = true;
        // Looking again makes the services bind the new drive. If no letter comes of it, the entry
        // is taken back out so m_added holds only drives that have letters.
        if (const char letter = letterOfMount())
            return std::string(1, letter) + ":\\";
        m_added.pop_back();
        throw std::runtime_error(argument + ": no drive letter is left for it");
    }
    throw std::runtime_error(argument +
                             ": not a mount point (give the folder a disc is mounted on)");
}

std::string CommandLineDrives::rootForDisc(const std::string& argument, const std::string& path)
{
    struct stat named {};
    // stat follows links. Only block devices and regular files are accepted.
    if (::stat(path.c_str(), &named) != 0 || (!S_ISBLK(named.st_mode) && !S_ISREG(named.st_mode)))
        throw std::runtime_error(argument +
                                 ": neither a folder, a disc's device nor a disc image file");
    // The drive whose device (or image) this is, when one has a letter already.
    auto letterOfDisc = [&]() -> char {
        for (const DriveInfo& drive : m_files->drives()) {
            const std::optional<OpticalDrive> optical = m_files->opticalDrive(drive.letter);
            struct stat st {};
            // A drive whose device is not an absolute path that exists cannot be compared.
            if (!optical || optical->device.empty() || optical->device.front() != '/' ||
                ::stat(optical->device.c_str(), &st) != 0)
                continue;
            // Block devices match by device number, so a link to /dev/sr0 finds the drive of
            // /dev/sr0. Images match by device and inode, and only for drives without a mount
            // point, that is, those read through the image itself.
            const bool same = S_ISBLK(named.st_mode)
                                  ? S_ISBLK(st.st_mode) && st.st_rdev == named.st_rdev
                                  : S_ISREG(st.st_mode) && st.st_dev == named.st_dev &&
                                        st.st_ino == named.st_ino && optical->mountPoint.empty();
            if (same)
                return drive.letter;
        }
        return 0;
    };
    if (const char letter = letterOfDisc())
        return std::string(1, letter) + ":\\";
    // Read through itself, with no mount point: the drive is bound to the device or image.
    m_added.emplace_back(lastName(path), std::string(), path, std::string(), discBinding(path),
                         true);
    m_addedSinceAsked = true;
    if (const char letter = letterOfDisc())
        return std::string(1, letter) + ":\\";
    m_added.pop_back();
    throw std::runtime_error(argument + ": no drive letter is left for it");
}

ReportHeader CommandLineDrives::headerFor(const std::string& root)
{
    if (!m_files)
        throw std::logic_error("no file services to name drives by");
    return reportHeaderFor(*m_files, root);
}

std::string CommandLineDrives::drivePathOf(const std::string& path, bool folder)
{
    // Run from /tmp, "save" becomes "/tmp/save"; a folder then gains a trailing '/' so that it
    // maps to "C:\tmp\save\".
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
    // The first character of the root is its drive letter.
    if (const std::optional<OpticalDrive> drive = files.opticalDrive(root[0])) {
        header.mountPoint = drive->mountPoint;
        header.device = drive->device;
    }
    const DriveReading reading = files.readingOf(root);
    switch (reading.through) {
    // Reading through the file system has no disc volume, so the header gets no sector places.
    case ReadThrough::FileSystem: header.readThrough = "file system"; return header;
    case ReadThrough::Device: header.readThrough = "device"; break;
    case ReadThrough::Image: header.readThrough = "image"; break;
    }
    const std::shared_ptr<const DiscVolume> volume = files.lastVolume(reading.source);
    if (!volume)
        return header;
    header.volumeSectors = volume->sectors;
    // Every file's place, found once: a report may name a hundred thousand files.
    auto places = std::make_shared<std::unordered_map<std::string, std::vector<SectorRun>>>();
    // A depth-first walk with an explicit stack. Paths are built from the root, with each folder
    // ending in a backslash, giving names such as "D:\a\b.txt".
    std::vector<std::pair<std::string, const DiscEntry*>> folders = {{root, &volume->root}};
    while (!folders.empty()) {
        const auto [path, folder] = folders.back();
        folders.pop_back();
        // A folder whose listing failed is reported with the sectors of its own extents.
        if (folder->listingFailure != 0) {
            std::vector<SectorRun> sectors;
            for (const DiscExtent& extent : folder->extents)
                sectors.push_back({extent.firstSector, extent.sectors});
            header.unreadableFolders.emplace_back(path, std::move(sectors));
        }
        for (const DiscEntry& entry : folder->children) {
            if (entry.folder) {
                folders.emplace_back(path + entry.name + "\\", &entry);
                continue;
            }
            // operator[] creates the entry even when the file has no extents, so an empty file is
            // known and maps to no runs.
            std::vector<SectorRun>& runs = (*places)[path + entry.name];
            for (const DiscExtent& extent : entry.extents)
                runs.push_back({extent.firstSector, extent.sectors});
        }
    }
    // The lambda shares ownership of the map, so the map outlives this function. Each lookup
    // returns a copy, and an unknown path gives an empty vector.
    header.extentsOf = [places](const std::string& path) {
        const auto found = places->find(path);
        return found == places->end() ? std::vector<SectorRun>{} : found->second;
    };
    return header;
}

}  // namespace velloran
