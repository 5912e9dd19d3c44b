#pragma once

#include <string>
#include <vector>

#include "app/CommandLineNames.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "report/ReportHeader.h"

namespace velloran {

// The machine's optical drives, and after them the mount points named on the command line that
// are none of those, so that any mounted disc, image or fault-injecting file system can be
// checked by its mount point.
class CommandLineDrives : public DriveSource, public CommandLineNames {
public:
    explicit CommandLineDrives(DriveSource& machine,
                               std::string mountInfoPath = "/proc/self/mountinfo");

    // A drive letter ("D", "D:", "D:\"), a mount point, a disc's block device (/dev/sr0,
    // /dev/loop3) or a disc image file; a device or image no drive has yet becomes a drive of
    // its own, read through itself.
    std::string rootFor(const std::string& argument) override;
    ReportHeader headerFor(const std::string& root) override;
    // Inside the Linux file system, drive C:.
    std::string drivePathOf(const std::string& path, bool folder) override;

    // The services that bind this source's drives to letters; needed before rootFor/headerFor.
    void setFileServices(LinuxFileServices& files) { m_files = &files; }

    std::vector<OpticalDrive> opticalDrives() override;
    bool mountsChanged() override;

private:
    std::string rootForDisc(const std::string& argument, const std::string& path);

    DriveSource& m_machine;
    std::string m_mountInfoPath;
    std::vector<OpticalDrive> m_added;
    bool m_addedSinceAsked = false;
    LinuxFileServices* m_files = nullptr;
};

// Where the drive `root` leads now, as `files` bound it, for a report; empty fields when it is no
// optical drive.
ReportHeader reportHeaderFor(LinuxFileServices& files, const std::string& root);

}  // namespace velloran
