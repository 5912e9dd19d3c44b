/*
 * Tests DriveMap, which gives C: to the Linux root and the following letters to optical drives and
 * mounted images, and translates paths between drive form and Linux form in both directions. A map
 * is built from a list of OpticalDrive values, and the order of that list decides the letters.
 * Failures are checked by the errno that failureCode reports for the call. update() keeps each
 * letter with its drive across changes, and its second argument decides whether drives not yet
 * seen get a letter.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "TestTree.h"
#include "platform/linux/DriveMap.h"

namespace velloran {
namespace {

using test::failureCode;

// D: holds a disc, E: is empty, F: was given with a trailing slash.
DriveMap sampleMap()
{
    // Letters follow this order: sr0 gets D:, sr1 gets E: and img gets F:. The trailing slash of
    // F:'s mount point is not doubled when a path is translated.
    return DriveMap({
        {"sr0", "/media/disc", "/dev/sr0", "iso9660"},
        {"sr1", "", "/dev/sr1", ""},
        {"img", "/mnt/x/", "/tmp/x.iso", "fuse.fuseiso"},
    });
}

struct PathCase {
    std::string drivePath;
    std::string linuxPath;  // empty: fails with `code`
    int code = 0;
};

TEST(DriveMap, TranslatesDrivePathsToLinux)
{
    // A path must begin with a letter, a colon and a backslash, and the letter may be lowercase.
    // Each component must be non-empty and must not be "." or "..". A forward slash or a NUL byte
    // is refused with EINVAL, while "..." is an ordinary name and bytes above 0x7f pass through
    // unchanged. A trailing backslash becomes a trailing slash. A drive with no disc fails with
    // ENOMEDIUM, and a letter that no drive holds fails with ENODEV.
    const PathCase cases[] = {
        {"C:\\", "/"},
        {"C:\\home\\ann\\save\\", "/home/ann/save/"},
        {"C:\\home\\ann\\a.txt", "/home/ann/a.txt"},
        {"D:\\", "/media/disc/"},
        {"D:\\DOCS\\A.TXT", "/media/disc/DOCS/A.TXT"},
        {"d:\\DOCS\\", "/media/disc/DOCS/"},
        {"F:\\", "/mnt/x/"},
        {"F:\\x y\\.hidden", "/mnt/x/x y/.hidden"},
        {"D:\\caf\xe9\xff.txt", "/media/disc/caf\xe9\xff.txt"},
        {"D:\\...", "/media/disc/..."},
        {"", "", EINVAL},
        {"D:", "", EINVAL},
        {"D:/DOCS", "", EINVAL},
        {"DOCS\\A.TXT", "", EINVAL},
        {"/etc/passwd", "", EINVAL},
        {"1:\\", "", EINVAL},
        {"D:\\\\", "", EINVAL},
        {"D:\\a\\\\b", "", EINVAL},
        {"D:\\a\\\\", "", EINVAL},
        {"D:\\.\\a", "", EINVAL},
        {"D:\\..\\etc\\passwd", "", EINVAL},
        {"C:\\home\\..", "", EINVAL},
        {"C:\\home\\..\\", "", EINVAL},
        {"D:\\a/b", "", EINVAL},
        {"D:\\..\\", "", EINVAL},
        {std::string("D:\\a\0b", 6), "", EINVAL},
        {"E:\\", "", ENOMEDIUM},
        {"E:\\DOCS\\A.TXT", "", ENOMEDIUM},
        {"G:\\", "", ENODEV},
        {"Z:\\a", "", ENODEV},
    };
    const DriveMap map = sampleMap();
    for (const PathCase& c : cases) {
        if (c.code == 0) {
            EXPECT_EQ(map.toLinux(c.drivePath), c.linuxPath) << c.drivePath;
        } else {
            EXPECT_EQ(failureCode([&] { map.toLinux(c.drivePath); }), c.code) << c.drivePath;
        }
    }
}

struct ReverseCase {
    char letter;
    std::string linuxPath;
    std::string drivePath;  // empty: fails with `code`
    int code = 0;
};

TEST(DriveMap, TranslatesLinuxPathsToDrivePaths)
{
    // The Linux path must lie under the drive's mount point by whole components, so
    // "/media/discs/x" is not inside "/media/disc". A backslash inside a Linux name cannot be
    // written in drive form and fails with EILSEQ. The mount point itself, with or without its
    // slash, maps to "D:\\".
    const ReverseCase cases[] = {
        {'C', "/", "C:\\"},
        {'C', "/home/ann/save/", "C:\\home\\ann\\save\\"},
        {'C', "/home/ann/a.txt", "C:\\home\\ann\\a.txt"},
        {'C', "/home/caf\xe9/", "C:\\home\\caf\xe9\\"},
        {'D', "/media/disc", "D:\\"},
        {'D', "/media/disc/", "D:\\"},
        {'D', "/media/disc/DOCS/A.TXT", "D:\\DOCS\\A.TXT"},
        {'F', "/mnt/x/sub/", "F:\\sub\\"},
        {'C', "/home/a\\b/", "", EILSEQ},
        {'D', "/media/disc/x\\y.txt", "", EILSEQ},
        {'D', "/media/discs/x", "", EINVAL},
        {'D', "/other", "", EINVAL},
        {'C', "relative/path", "", EINVAL},
        {'C', "/a/../b", "", EINVAL},
        {'E', "/x", "", ENOMEDIUM},
        {'G', "/", "", ENODEV},
    };
    const DriveMap map = sampleMap();
    for (const ReverseCase& c : cases) {
        if (c.code == 0) {
            EXPECT_EQ(map.toDrivePath(c.letter, c.linuxPath), c.drivePath) << c.linuxPath;
            // Round trip: "D:\\" becomes "/media/disc/", and translating that back must give
            // "D:\\" again.
            EXPECT_EQ(map.toDrivePath(c.letter, map.toLinux(c.drivePath)), c.drivePath)
                << "round trip";
        } else {
            EXPECT_EQ(failureCode([&] { map.toDrivePath(c.letter, c.linuxPath); }), c.code)
                << c.linuxPath;
        }
    }
}

TEST(DriveMap, GivesCThenOpticalLettersInOrder)
{
    // C: comes first as Fixed, then one Optical entry per listed drive in list order, including E:
    // with no disc.
    const auto drives = sampleMap().drives();
    ASSERT_EQ(drives.size(), 4u);
    const char letters[] = {'C', 'D', 'E', 'F'};
    const DriveType types[] = {DriveType::Fixed, DriveType::Optical, DriveType::Optical,
                               DriveType::Optical};
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, letters[i]);
        EXPECT_EQ(drives[i].type, types[i]);
    }
    EXPECT_EQ(sampleMap().optical('E').name, "sr1");
    // C: is not an optical drive, so asking for its drive details fails with ENODEV.
    EXPECT_EQ(failureCode([] { sampleMap().optical('C'); }), ENODEV);

    // With no drives given, only C: is listed.
    const auto alone = DriveMap().drives();
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].letter, 'C');
}

TEST(DriveMap, StopsAtZ)
{
    std::vector<OpticalDrive> many;
    for (int i = 0; i < 30; ++i)
        many.push_back({"sr" + std::to_string(i), "/media/cd" + std::to_string(i), "", "udf"});
    // D: to Z: are 23 letters, so only 23 of the 30 drives get one. With C: that makes 24 entries,
    // and Z: goes to the 23rd drive, index 22, which is cd22. Drives sr23 to sr29 stay unlisted.
    const DriveMap map(many);
    const auto drives = map.drives();
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(map.toLinux("Z:\\a"), "/media/cd22/a");
}

// What the drive list would show: "D=sr0 /media/a" per listed optical drive ("-": no disc).
std::vector<std::string> listed(const DriveMap& map)
{
    // C: is skipped because it is not Optical; every other entry reads as letter, '=', name, then
    // its mount point or "-".
    std::vector<std::string> out;
    for (const DriveInfo& drive : map.drives()) {
        if (drive.type != DriveType::Optical)
            continue;
        const OpticalDrive& o = map.optical(drive.letter);
        out.push_back(std::string{drive.letter, '='} + o.name + " " +
                      (o.mountPoint.empty() ? "-" : o.mountPoint));
    }
    return out;
}

OpticalDrive sr(const std::string& name, const std::string& mountPoint = {})
{
    // With no mount point the file system type is left empty too, which is how a drive with no
    // disc is given.
    return {name, mountPoint, "/dev/" + name, mountPoint.empty() ? "" : "iso9660"};
}

OpticalDrive image(const std::string& name, int mountId)
{
    // The mount id goes into the binding text, so the same image name mounted again with a new id
    // counts as a new drive (see "a" with 40, then 42).
    return {name, "/mnt/" + name, "fuseiso", "fuse.fuseiso", "mount " + std::to_string(mountId),
            true};
}

struct Step {
    const char* what;
    std::vector<OpticalDrive> now;
    bool bindNew;  // a drive list asks for the drives; otherwise a path is used after a change
    std::vector<std::string> expected;
};

// Each session starts from a fresh map. In the first session, a changed or removed disc keeps D:
// and E:. In the second, an unmounted image leaves its letter unused, and sr0, while unplugged,
// keeps D: so that it gets it back on return.
TEST(DriveMap, EachLetterStaysWithItsDriveForTheSession)
{
    const std::vector<std::vector<Step>> sessions = {
        {
            {"start: two drives, one with a disc",
             {sr("sr0", "/media/A"), sr("sr1")},
             true,
             {"D=sr0 /media/A", "E=sr1 -"}},
            {"the disc changed",
             {sr("sr0", "/media/B"), sr("sr1")},
             false,
             {"D=sr0 /media/B", "E=sr1 -"}},
            {"a disc put in the other drive",
             {sr("sr0", "/media/B"), sr("sr1", "/media/C")},
             false,
             {"D=sr0 /media/B", "E=sr1 /media/C"}},
            {"the first disc taken out",
             {sr("sr0"), sr("sr1", "/media/C")},
             true,
             {"D=sr0 -", "E=sr1 /media/C"}},
        },
        {
            {"start", {sr("sr0"), image("a", 40)}, true, {"D=sr0 -", "E=a /mnt/a"}},
            {"an image mounted is bound only when the drives are asked for",
             {sr("sr0"), image("a", 40), image("b", 41)},
             false,
             {"D=sr0 -", "E=a /mnt/a"}},
            {"then it gets the next letter",
             {sr("sr0"), image("a", 40), image("b", 41)},
             true,
             {"D=sr0 -", "E=a /mnt/a", "F=b /mnt/b"}},
            {"the first image unmounted: the second keeps its letter",
             {sr("sr0"), image("b", 41)},
             false,
             {"D=sr0 -", "F=b /mnt/b"}},
            {"a new mount takes a letter never given, even of the same image",
             {sr("sr0"), image("b", 41), image("a", 42)},
             true,
             {"D=sr0 -", "F=b /mnt/b", "G=a /mnt/a"}},
            {"a drive unplugged keeps its letter for when it comes back",
             {image("b", 41), image("a", 42), image("c", 43)},
             true,
             {"F=b /mnt/b", "G=a /mnt/a", "H=c /mnt/c"}},
            {"back",
             {sr("sr0", "/media/X"), image("b", 41), image("a", 42), image("c", 43)},
             true,
             {"D=sr0 /media/X", "F=b /mnt/b", "G=a /mnt/a", "H=c /mnt/c"}},
        },
    };
    for (const std::vector<Step>& session : sessions) {
        DriveMap map;
        for (const Step& step : session) {
            // With bindNew false, drives that already have a letter take on their new state, but
            // new drives get no letter yet.
            map.update(step.now, step.bindNew);
            EXPECT_EQ(listed(map), step.expected) << step.what;
        }
    }
}

TEST(DriveMap, AGoneDriveFailsItsPathsAndItsLetterIsReusedOnlyWhenNoneIsLeft)
{
    DriveMap map({sr("sr0", "/media/A"), image("a", 40)});
    // sr0 is gone, so D: fails with ENODEV even though the image still holds E:.
    map.update({image("a", 40)}, false);
    EXPECT_EQ(failureCode([&] { map.toLinux("D:\\x"); }), ENODEV);
    map.update({}, false);
    EXPECT_EQ(failureCode([&] { map.toLinux("E:\\"); }), ENODEV);

    // E: (the image) is free again, D: (a drive) is not: once F: to Z: are given, E: is next.
    std::vector<OpticalDrive> many;
    for (int i = 0; i < 22; ++i)
        many.push_back(image("i" + std::to_string(i), 100 + i));
    // F: to Z: are 21 letters, so i0 to i20 take them. i21 then gets E:, which the unmounted image
    // freed. D: stays reserved for the absent drive sr0.
    map.update(many, true);
    EXPECT_EQ(map.optical('F').name, "i0");
    EXPECT_EQ(map.optical('Z').name, "i20");
    EXPECT_EQ(map.optical('E').name, "i21");
    EXPECT_EQ(map.toLinux("E:\\x"), "/mnt/i21/x");
}

}  // namespace
}  // namespace velloran
