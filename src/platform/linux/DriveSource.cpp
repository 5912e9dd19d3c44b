/*
 * Builds the optical drive list from two sources: every sr block device under the sysfs root in
 * device-number order, then mounted disc-file-system images that no device has claimed. Each sr
 * device is matched against the mount table by device node or major:minor, and its first root
 * mount becomes its mount point. Matched rows are marked so the image pass skips them. The
 * MountWatch, picked by the table's path, is drained before each reading, so mountsChanged reports
 * only changes made after the last opticalDrives.
 */
#include "platform/linux/DriveSource.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include <dirent.h>

#include "platform/linux/FileMountWatch.h"
#include "platform/linux/KernelMountWatch.h"
#include "platform/linux/MountInfo.h"

namespace velloran {

namespace {

struct SrDevice {
    std::string name;
    unsigned long number = 0;
};

// "sr12" -> 12; anything else is not an optical drive.
bool srNumber(std::string_view name, unsigned long& number)
{
    // At least one digit is needed, and from_chars must consume the whole rest, so "sr0p1" and
    // "srx" are rejected.
    if (name.size() < 3 || name.substr(0, 2) != "sr")
        return false;
    const char* first = name.data() + 2;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    return ec == std::errc{} && end == last;
}

std::vector<SrDevice> listSrDevices(const std::string& root)
{
    std::vector<SrDevice> devices;
    // A missing or unreadable folder yields no drives rather than an error.
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return devices;
    while (const dirent* entry = ::readdir(dir)) {
        SrDevice device{entry->d_name};
        if (srNumber(device.name, device.number))
            devices.push_back(device);
    }
    ::closedir(dir);
    // Natural order: sr2 before sr10.
    std::sort(devices.begin(), devices.end(),
              [](const SrDevice& a, const SrDevice& b) { return a.number < b.number; });
    return devices;
}

// A file that cannot be opened yields an empty string, which callers treat as no major:minor.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text)
{
    // Strips the line end of a sysfs value: "11:0\n" becomes "11:0".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string lastName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<MountWatch> watchFor(const std::string& mountInfoPath)
{
    if (mountInfoPath == "/proc/self/mountinfo")
        return std::make_unique<KernelMountWatch>();
    return std::make_unique<FileMountWatch>(mountInfoPath);
}

bool isDiscFileSystem(const std::string& fsType)
{
    return fsType == "iso9660" || fsType == "udf" || fsType == "fuse.fuseiso";
}

// A later mount on the same mount point hides mounts[i]: what is there is the later one.
bool covered(const std::vector<MountEntry>& mounts, std::size_t i)
{
    // Only later rows are scanned: mount order makes the last mount on a point the visible one.
    for (std::size_t j = i + 1; j < mounts.size(); ++j) {
        if (mounts[j].mountPoint == mounts[i].mountPoint)
            return true;
    }
    return false;
}

}  // namespace

SystemDriveSource::SystemDriveSource(std::string sysBlockRoot, std::string mountInfoPath)
    : m_sysBlockRoot(std::move(sysBlockRoot)), m_mountInfoPath(std::move(mountInfoPath)),
      m_watch(watchFor(m_mountInfoPath))
{}

bool SystemDriveSource::mountsChanged() { return m_watch->changed(); }

std::vector<OpticalDrive> SystemDriveSource::opticalDrives()
{
    // Events so far are covered by the reading below; later ones stay pending.
    m_watch->changed();
    const std::vector<MountEntry> mounts = readMountInfo(m_mountInfoPath);
    // taken marks mount rows that belong to an sr device, so the image pass cannot list them
    // again.
    std::vector<bool> taken(mounts.size(), false);
    std::vector<std::string> takenDevices;
    std::vector<OpticalDrive> drives;

    for (const SrDevice& sr : listSrDevices(m_sysBlockRoot)) {
        const std::string devNode = "/dev/" + sr.name;
        const std::string majorMinor = trimmed(readText(m_sysBlockRoot + "/" + sr.name + "/dev"));
        // The binding is the device name, so the letter follows the hardware whatever disc it
        // holds; mount point and fsType stay empty until a root mount is found.
        OpticalDrive drive{sr.name, {}, devNode, {}, sr.name};
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            const MountEntry& m = mounts[i];
            // Matching on major:minor as well catches mounts whose source is spelled other than
            // "/dev/srN".
            const bool same =
                m.source == devNode || (!majorMinor.empty() && m.majorMinor == majorMinor);
            if (!same)
                continue;
            // Every matching row is taken, even a subfolder bind mount or a second mount, so none
            // resurfaces as an image.
            taken[i] = true;
            // A bind mount of a subfolder is not the disc's root.
            if (drive.mountPoint.empty() && m.root == "/") {
                drive.mountPoint = m.mountPoint;
                drive.fsType = m.fsType;
            }
        }
        // Recorded so that an image-pass row with the same device number is skipped.
        if (!majorMinor.empty())
            takenDevices.push_back(majorMinor);
        drives.push_back(std::move(drive));
    }

    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& m = mounts[i];
        // Only a visible root mount of a disc file system counts: with two mounts on /media/x,
        // only the later one is listed.
        if (taken[i] || !isDiscFileSystem(m.fsType) || m.root != "/" || covered(mounts, i))
            continue;
        // The same image mounted twice is one disc.
        if (std::find(takenDevices.begin(), takenDevices.end(), m.majorMinor) != takenDevices.end())
            continue;
        takenDevices.push_back(m.majorMinor);
        // Named by the last path part and bound by mount point: "/media/x" gives name "x" and
        // binding "mount /media/x".
        drives.push_back(OpticalDrive{lastName(m.mountPoint), m.mountPoint, m.source, m.fsType,
                                      imageBinding(m.mountPoint), true});
    }
    return drives;
}

FixedDriveSource::FixedDriveSource(std::vector<OpticalDrive> drives) : m_drives(std::move(drives))
{}

// Returns a copy each time; the list never changes, which matches mountsChanged always being
// false.
std::vector<OpticalDrive> FixedDriveSource::opticalDrives() { return m_drives; }

}  // namespace velloran
