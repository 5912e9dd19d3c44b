#include <gtest/gtest.h>

#include <filesystem>

#include "TestTree.h"
#include "platform/linux/DriveSource.h"

namespace velloran {

// Readable failures in the tables below.
void PrintTo(const OpticalDrive& d, std::ostream* os)
{
    *os << "{" << d.name << " at=" << d.mountPoint << " dev=" << d.device << " type=" << d.fsType
        << "}";
}

namespace {

using test::TempDir;
using test::writeFile;

// A fake /sys/class/block holding the given devices with their major:minor.
void addBlockDevice(const TempDir& sys, const std::string& name, const std::string& majorMinor)
{
    std::filesystem::create_directory(sys / name);
    writeFile(sys / name / "dev", majorMinor + "\n");
}

const char* const MachineMounts =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 27 11:0 / /media/ann/MY\\040DISC ro,nosuid shared:7 - iso9660 /dev/sr0 ro\n"
    "41 27 0:40 / /tmp/x/mnt rw,nosuid,nodev - fuse.fuseiso fuseiso rw,user_id=0\n"
    "42 27 7:0 / /mnt/iso ro shared:5 - iso9660 /dev/loop0 ro\n"
    "43 27 11:10 / /media/cd10 ro - udf /dev/cdrom ro\n"  // sr10, known by its number
    "44 27 0:41 / /home/ann/remote rw - fuse.sshfs ann@host:/ rw\n"
    "45 27 0:42 / /run/user rw - tmpfs tmpfs rw\n"
    "46 27 7:0 / /mnt/iso-again ro - iso9660 /dev/loop0 ro\n"  // the same image again
    "47 27 11:0 /sub /srv/bind ro - iso9660 /dev/sr0 ro\n"     // part of sr0's disc
    "48 27 7:1 /DOCS /mnt/part ro - iso9660 /dev/loop1 ro\n"   // part of an image
    "49 27 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
    "50 27 7:2 / /mnt/dvd ro - udf /dev/loop2 ro\n";

TEST(SystemDriveSource, ListsOpticalDrivesThenDiscImages)
{
    TempDir sys;
    addBlockDevice(sys, "sr10", "11:10");
    addBlockDevice(sys, "sr1", "11:1");
    addBlockDevice(sys, "sr0", "11:0");
    addBlockDevice(sys, "sr2", "11:2");
    addBlockDevice(sys, "loop0", "7:0");
    addBlockDevice(sys, "vda", "254:0");
    addBlockDevice(sys, "srx", "11:99");
    TempDir etc;
    writeFile(etc / "mountinfo", MachineMounts);

    SystemDriveSource source(sys.path(), etc / "mountinfo");
    const std::vector<OpticalDrive> expected = {
        {"sr0", "/media/ann/MY DISC", "/dev/sr0", "iso9660"},
        {"sr1", "", "/dev/sr1", ""},
        {"sr2", "", "/dev/sr2", ""},
        {"sr10", "/media/cd10", "/dev/sr10", "udf"},
        {"mnt", "/tmp/x/mnt", "fuseiso", "fuse.fuseiso"},
        {"iso", "/mnt/iso", "/dev/loop0", "iso9660"},
        {"dvd", "/mnt/dvd", "/dev/loop2", "udf"},
    };
    EXPECT_EQ(source.opticalDrives(), expected);
}

TEST(SystemDriveSource, WorksWithoutSysfsOrMounts)
{
    TempDir sys;
    addBlockDevice(sys, "sr0", "11:0");
    TempDir etc;
    writeFile(etc / "mountinfo", MachineMounts);

    SystemDriveSource noSysfs(sys / "missing", etc / "mountinfo");
    // The discs in sr drives are still mounted discs.
    const std::vector<OpticalDrive> images = {
        {"MY DISC", "/media/ann/MY DISC", "/dev/sr0", "iso9660"},
        {"mnt", "/tmp/x/mnt", "fuseiso", "fuse.fuseiso"},
        {"iso", "/mnt/iso", "/dev/loop0", "iso9660"},
        {"cd10", "/media/cd10", "/dev/cdrom", "udf"},
        {"dvd", "/mnt/dvd", "/dev/loop2", "udf"},
    };
    EXPECT_EQ(noSysfs.opticalDrives(), images);

    SystemDriveSource noMounts(sys.path(), etc / "missing");
    const std::vector<OpticalDrive> empty = {{"sr0", "", "/dev/sr0", ""}};
    EXPECT_EQ(noMounts.opticalDrives(), empty);
}

TEST(SystemDriveSource, SeesAChangedDiscAtEachCall)
{
    TempDir sys;
    addBlockDevice(sys, "sr0", "11:0");
    TempDir etc;
    writeFile(etc / "mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n");
    SystemDriveSource source(sys.path(), etc / "mountinfo");
    EXPECT_EQ(source.opticalDrives().at(0).mountPoint, "");

    writeFile(etc / "mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                 "40 27 11:0 / /media/NEW ro - udf /dev/sr0 ro\n");
    EXPECT_EQ(source.opticalDrives().at(0).mountPoint, "/media/NEW");
}

}  // namespace
}  // namespace velloran
