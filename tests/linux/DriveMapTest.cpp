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
    EXPECT_EQ(failureCode([] { sampleMap().optical('C'); }), ENODEV);

    const auto alone = DriveMap().drives();
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].letter, 'C');
}

TEST(DriveMap, StopsAtZ)
{
    std::vector<OpticalDrive> many;
    for (int i = 0; i < 30; ++i)
        many.push_back({"sr" + std::to_string(i), "/media/cd" + std::to_string(i), "", "udf"});
    const DriveMap map(many);
    const auto drives = map.drives();
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(map.toLinux("Z:\\a"), "/media/cd22/a");
}

}  // namespace
}  // namespace velloran
