/*
 * Tests SystemDriveSource, which builds its optical-drive list from a block-device folder and a
 * mountinfo table, both faked in temporary folders. It also tests DriveMap and LinuxFileServices,
 * which hand out drive letters from that list. The first tests check which table lines count.
 * Drives named sr come first, in numeric order, with their whole-disc mount if they have one. They
 * are followed by whole mounted iso9660, udf or fuseiso images, in table order, each flagged as an
 * image and bound by its mount point. The later tests rewrite the table between calls, showing
 * that each call reads it afresh and how letters follow mounts as they come and go.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestTree.h"
#include "platform/linux/DriveMap.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran {

// Readable failures in the tables below.
void PrintTo(const OpticalDrive& d, std::ostream* os)
{
    *os << "{" << d.name << " at=" << d.mountPoint << " dev=" << d.device << " type=" << d.fsType
        << " bound to=" << d.binding << (d.image ? " image" : "") << "}";
}

namespace {

using test::failureCode;
using test::TempDir;
using test::writeFile;

// A fake /sys/class/block holding the given devices with their major:minor.
void addBlockDevice(const TempDir& sys, const std::string& name, const std::string& majorMinor)
{
    // Each device is a folder holding a dev file of "major:minor" plus a newline, as the code
    // under test reads it.
    std::filesystem::create_directory(sys / name);
    writeFile(sys / name / "dev", majorMinor + "\n");
}

// The lines use the kernel's mountinfo layout: mount id, parent id, major:minor, root within the
// filesystem, mount point, options, optional fields, then "-", filesystem type, source and
// superblock options. A space in a mount point appears as \040. Lines whose root is not "/" mount
// only part of a filesystem.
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
    "50 27 7:2 / /mnt/dvd ro - udf /dev/loop2 ro\n"
    "51 27 11:3 /sub /srv/part ro - iso9660 /dev/sr3 ro\n"  // sr3's disc only in part
    "52 27 11:2 /DOCS /srv/docs ro - udf /dev/sr2 ro\n"     // part of sr2's disc, listed
    "53 27 11:2 / /media/cd2 ro - udf /dev/sr2 ro\n";       // before its whole

TEST(SystemDriveSource, ListsOpticalDrivesThenDiscImages)
{
    TempDir sys;
    addBlockDevice(sys, "sr10", "11:10");
    addBlockDevice(sys, "sr1", "11:1");
    addBlockDevice(sys, "sr0", "11:0");
    addBlockDevice(sys, "sr2", "11:2");
    addBlockDevice(sys, "sr3", "11:3");
    addBlockDevice(sys, "loop0", "7:0");
    addBlockDevice(sys, "vda", "254:0");
    addBlockDevice(sys, "srx", "11:99");
    TempDir etc;
    writeFile(etc / "mountinfo", MachineMounts);

    SystemDriveSource source(sys.path(), etc / "mountinfo");
    // The \040 becomes a space. sr1 has no mount and sr3 only a partial one, so both keep empty
    // mount points. sr2 skips its earlier /DOCS line for its whole mount. sr10 is matched by 11:10
    // although the source says /dev/cdrom. Images follow, named after their mount point's last
    // component. The second loop0 mount, the partial loop1 mount, and the vfat, sshfs, tmpfs and
    // ext4 lines are left out, as are vda, loop0 and srx from the device folder.
    const std::vector<OpticalDrive> expected = {
        {"sr0", "/media/ann/MY DISC", "/dev/sr0", "iso9660", "sr0"},
        {"sr1", "", "/dev/sr1", "", "sr1"},
        {"sr2", "/media/cd2", "/dev/sr2", "udf", "sr2"},
        {"sr3", "", "/dev/sr3", "", "sr3"},
        {"sr10", "/media/cd10", "/dev/sr10", "udf", "sr10"},
        {"mnt", "/tmp/x/mnt", "fuseiso", "fuse.fuseiso", "mount /tmp/x/mnt", true},
        {"iso", "/mnt/iso", "/dev/loop0", "iso9660", "mount /mnt/iso", true},
        {"dvd", "/mnt/dvd", "/dev/loop2", "udf", "mount /mnt/dvd", true},
    };
    EXPECT_EQ(source.opticalDrives(), expected);
}

TEST(SystemDriveSource, WorksWithoutSysfsOrMounts)
{
    TempDir sys;
    addBlockDevice(sys, "sr0", "11:0");
    TempDir etc;
    writeFile(etc / "mountinfo", MachineMounts);

    // With no device folder, a mounted sr disc is listed like an image: named after its mount
    // point, with the table's source (/dev/cdrom for sr10) as its device. Partial mounts are still
    // skipped.
    SystemDriveSource noSysfs(sys / "missing", etc / "mountinfo");
    // The discs in sr drives are still mounted discs.
    const std::vector<OpticalDrive> images = {
        {"MY DISC", "/media/ann/MY DISC", "/dev/sr0", "iso9660", "mount /media/ann/MY DISC", true},
        {"mnt", "/tmp/x/mnt", "fuseiso", "fuse.fuseiso", "mount /tmp/x/mnt", true},
        {"iso", "/mnt/iso", "/dev/loop0", "iso9660", "mount /mnt/iso", true},
        {"cd10", "/media/cd10", "/dev/cdrom", "udf", "mount /media/cd10", true},
        {"dvd", "/mnt/dvd", "/dev/loop2", "udf", "mount /mnt/dvd", true},
        {"cd2", "/media/cd2", "/dev/sr2", "udf", "mount /media/cd2", true},
    };
    EXPECT_EQ(noSysfs.opticalDrives(), images);

    SystemDriveSource noMounts(sys.path(), etc / "missing");
    // With no table, sr0 is still a drive, only with nothing mounted.
    const std::vector<OpticalDrive> empty = {{"sr0", "", "/dev/sr0", "", "sr0"}};
    EXPECT_EQ(noMounts.opticalDrives(), empty);
}

TEST(SystemDriveSource, SeesAChangedDiscAtEachCall)
{
    TempDir sys;
    addBlockDevice(sys, "sr0", "11:0");
    TempDir etc;
    writeFile(etc / "mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n");
    SystemDriveSource source(sys.path(), etc / "mountinfo");
    // at(0) throws if sr0 were not listed, so the test fails rather than reading past the list.
    EXPECT_EQ(source.opticalDrives().at(0).mountPoint, "");

    writeFile(etc / "mountinfo", "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                 "40 27 11:0 / /media/NEW ro - udf /dev/sr0 ro\n");
    // The same source object sees the new line, so nothing is cached between calls.
    EXPECT_EQ(source.opticalDrives().at(0).mountPoint, "/media/NEW");
}

// What the drive list shows: "D=/dev/loop0 /mnt/a" per drive.
std::vector<std::string> listed(const DriveMap& map)
{
    std::vector<std::string> out;
    for (const DriveInfo& drive : map.drives()) {
        if (drive.type == DriveType::Optical) {
            const OpticalDrive& o = map.optical(drive.letter);
            out.push_back(std::string{drive.letter, '='} + o.device + " " + o.mountPoint);
        }
    }
    return out;
}

// One state of the mount table in a sequence. bindNew is passed to DriveMap::update along with the
// drives read from that table.
struct TableStep {
    const char* what;
    std::string mounts;  // the table beyond "/"
    bool bindNew;        // a drive list asks for the drives; otherwise a path is used
    std::vector<std::string> expected;
};

TEST(SystemDriveSource, AnImageKeepsItsLetterWhileImagesAreMountedAtItsPlace)
{
    // Builds a read-only mount of a whole filesystem (root "/") under parent 27.
    const auto mount = [](int id, const std::string& majorMinor, const std::string& at,
                          const std::string& type, const std::string& source) {
        return std::to_string(id) + " 27 " + majorMinor + " / " + at + " ro - " + type + " " +
               source + " ro\n";
    };
    const auto loop = [&](int id, int n, const std::string& at) {
        return mount(id, "7:" + std::to_string(n), at, "iso9660", "/dev/loop" + std::to_string(n));
    };
    // Both /mnt/b lines use mount id 41, so the udf mount takes the id the fuse mount had.
    const std::string fuseB = mount(41, "0:50", "/mnt/b", "fuse.fuseiso", "fuseiso");
    const std::string udfB = mount(41, "7:2", "/mnt/b", "udf", "/dev/loop2");
    // Letters are first given out only in steps whose bindNew is true. A step with false still
    // updates a letter whose mount point now holds a different mount. When two mounts sit at
    // /mnt/b, the later line (id 43) is what E shows. Once /mnt/a has no mount, D is dropped, and
    // a later mount there gets the new letter F rather than D.
    const TableStep steps[] = {
        {"start", loop(40, 0, "/mnt/a") + fuseB, true, {"D=/dev/loop0 /mnt/a", "E=fuseiso /mnt/b"}},
        {"another image mounted where the first was: its letter reaches the new one",
         fuseB + loop(42, 1, "/mnt/a"),
         false,
         {"D=/dev/loop1 /mnt/a", "E=fuseiso /mnt/b"}},
        {"a FUSE image replaced by a udf one, on the freed mount id",
         loop(42, 1, "/mnt/a") + udfB,
         false,
         {"D=/dev/loop1 /mnt/a", "E=/dev/loop2 /mnt/b"}},
        {"an image mounted over another is what its place holds, not a new drive",
         loop(42, 1, "/mnt/a") + udfB + loop(43, 3, "/mnt/b"),
         true,
         {"D=/dev/loop1 /mnt/a", "E=/dev/loop3 /mnt/b"}},
        {"unmounted from over it: the one below again",
         loop(42, 1, "/mnt/a") + udfB,
         true,
         {"D=/dev/loop1 /mnt/a", "E=/dev/loop2 /mnt/b"}},
        {"a place with no mount any more loses its letter", udfB, false, {"E=/dev/loop2 /mnt/b"}},
        {"an image mounted there later is a new drive",
         udfB + loop(44, 1, "/mnt/a"),
         true,
         {"E=/dev/loop2 /mnt/b", "F=/dev/loop1 /mnt/a"}},
    };
    TempDir sys;
    TempDir etc;
    const std::string root = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
    // The device folder is empty, so only images appear and letters start at D.
    SystemDriveSource source(sys.path(), etc / "mountinfo");
    DriveMap map;
    for (const TableStep& step : steps) {
        writeFile(etc / "mountinfo", root + step.mounts);
        map.update(source.opticalDrives(), step.bindNew);
        EXPECT_EQ(listed(map), step.expected) << step.what;
    }
}

// A folder standing for a mounted disc, holding one file named after it.
std::string discFolder(const TempDir& root, const std::string& name)
{
    std::filesystem::create_directory(root / name);
    writeFile(root / name / (name + ".txt"), name);
    return root / name;
}

std::vector<std::string> namesIn(LinuxFileServices& files, const std::string& root)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : files.listFolder(root).entries)
        names.push_back(entry.name);
    return names;
}

std::vector<char> letters(LinuxFileServices& files)
{
    std::vector<char> out;
    for (const DriveInfo& drive : files.drives())
        out.push_back(drive.letter);
    return out;
}

TEST(SystemDriveSource, DrivePathsFollowDiscsAndImagesAsTheTableChanges)
{
    TempDir sys;
    addBlockDevice(sys, "sr7", "11:7");
    TempDir media;
    const std::string discA = discFolder(media, "A");
    const std::string discB = discFolder(media, "B");
    const std::string image1 = discFolder(media, "one");
    const std::string image2 = discFolder(media, "two");
    const std::string image3 = discFolder(media, "three");
    TempDir etc;
    const std::string root = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
    const auto table = [&](const std::string& mounts) {
        writeFile(etc / "mountinfo", root + mounts);
    };
    const auto disc = [](const std::string& at) {
        return "40 27 11:7 / " + at + " ro - iso9660 /dev/sr7 ro\n";
    };
    // The device number 0:id follows the mount id, so reusing id 50 also reuses the device number.
    const auto fuseImage = [](int id, const std::string& at) {
        return std::to_string(id) + " 27 0:" + std::to_string(id) + " / " + at +
               " ro - fuse.fuseiso fuseiso ro\n";
    };
    table("");
    SystemDriveSource source(sys.path(), etc / "mountinfo");
    LinuxFileServices files(source);
    // Before any disc is mounted, the letters are C and D, with D for sr7.
    EXPECT_EQ(letters(files), (std::vector<char>{'C', 'D'}));
    // An sr drive with nothing mounted fails with ENOMEDIUM rather than ENODEV.
    EXPECT_EQ(failureCode([&] { files.listFolder("D:\\"); }), ENOMEDIUM);

    // Inserted, then changed, then taken out: each seen at the next use, with no refresh.
    table(disc(discA));
    EXPECT_EQ(namesIn(files, "D:\\"), std::vector<std::string>{"A.txt"});
    EXPECT_EQ(files.volumeLabel("D:\\"), "A");
    table(disc(discB));
    EXPECT_EQ(namesIn(files, "D:\\"), std::vector<std::string>{"B.txt"});
    EXPECT_EQ(files.fileSize("D:\\B.txt"), 1);
    table("");
    EXPECT_EQ(failureCode([&] { files.listFolder("D:\\"); }), ENOMEDIUM);

    // Two images: bound by the next drive list, in mount order.
    table(fuseImage(50, image1) + fuseImage(51, image2));
    // The images have no letter until drives() is called: E fails with ENODEV before letters()
    // runs.
    EXPECT_EQ(failureCode([&] { files.listFolder("E:\\"); }), ENODEV);
    EXPECT_EQ(letters(files), (std::vector<char>{'C', 'D', 'E', 'F'}));
    EXPECT_EQ(namesIn(files, "E:\\"), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(namesIn(files, "F:\\"), std::vector<std::string>{"two.txt"});

    // The first goes away: its letter fails, the second keeps F:, and a disc put in meanwhile
    // is still D:.
    table(disc(discA) + fuseImage(51, image2));
    // E stays failed: the letter belonged to the image that went away, and it is not handed to
    // another mount.
    EXPECT_EQ(failureCode([&] { files.listFolder("E:\\"); }), ENODEV);
    EXPECT_EQ(namesIn(files, "F:\\"), std::vector<std::string>{"two.txt"});
    EXPECT_EQ(namesIn(files, "D:\\"), std::vector<std::string>{"A.txt"});
    EXPECT_EQ(letters(files), (std::vector<char>{'C', 'D', 'F'}));

    // Another image, on the mount id and device number the kernel freed with the first, is a new
    // mount with a new letter; so is the first mounted again.
    table(disc(discA) + fuseImage(51, image2) + fuseImage(50, image3));
    // The image on the freed id 50 and device 0:50 is not taken as the old E mount, so E still
    // fails.
    EXPECT_EQ(failureCode([&] { files.listFolder("E:\\"); }), ENODEV);
    table(disc(discA) + fuseImage(51, image2) + fuseImage(50, image3) + fuseImage(52, image1));
    // The call to letters() binds the two new images in table order, giving G to the image on id
    // 50 and H to the remount on id 52.
    EXPECT_EQ(letters(files), (std::vector<char>{'C', 'D', 'F', 'G', 'H'}));
    EXPECT_EQ(namesIn(files, "G:\\"), std::vector<std::string>{"three.txt"});
    EXPECT_EQ(namesIn(files, "H:\\"), std::vector<std::string>{"one.txt"});
    EXPECT_EQ(failureCode([&] { files.listFolder("E:\\"); }), ENODEV);
}

}  // namespace
}  // namespace velloran
