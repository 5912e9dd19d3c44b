/*
 * Tests how the Linux file services read ISO 9660 volumes: a drive's label comes from its image
 * when it holds a volume, and otherwise from the mount point's folder name. A label is given only
 * for a drive root with a disc. An image file can be opened as an extra drive letter, and a real
 * fuseiso mount can be found, listed, read and copied from. makeImage builds each image through
 * TreeBuilder and DiscImage, and the tests that need xorriso or FUSE are guarded by the REQUIRE
 * macros.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "DiscFixture.h"
#include "platform/linux/VolumeLabel.h"
#include "support/DiscImage.h"
#include "support/FuseAvailability.h"
#include "support/FuseMount.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// A small ISO 9660 image (Joliet and Rock Ridge) labelled MYLABEL, whose B.BIN has `binarySize`
// bytes.
fs::path makeImage(const TempDir& work, std::uint64_t binarySize)
{
    TreeBuilder tree(work / "tree");
    tree.textFile("DOCS/A.TXT", "hello");
    tree.file("B.BIN", binarySize);
    tree.textFile("sub dir/C.TXT", "c");
    fs::path image = work / "x.iso";
    DiscImage::build(tree.root(), "MYLABEL", image);
    return image;
}

TEST(VolumeLabel, ReadFromTheImageOrTakenFromTheMountPoint)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    TempDir work;
    const std::string image = makeImage(work, 1);
    fs::create_directory(work / "MY DISC");
    writeFile(work / "plain.bin", std::string(64 * 1024, 'z'));
    makeFifo(work / "fifo");
    // A FUSE source word is no path, even when the current folder holds a file of that name.
    fs::copy_file(image, work / "fuseiso");
    const fs::path before = fs::current_path();
    // Runs from inside work, so that the bare word fuseiso would name the copied image if it were
    // taken as a path; the old folder is restored at the end.
    fs::current_path(work.path());

    const struct {
        std::string device;
        std::string label;
    } cases[] = {
        {image, "MYLABEL"},
        {"", "MY DISC"},
        {"fuseiso", "MY DISC"},  // a FUSE file system's own word, not a path
        {work / "missing.iso", "MY DISC"},
        {work / "plain.bin", "MY DISC"},  // nothing to probe in it
        {work / "fifo", "MY DISC"},       // never opened
        {work.path(), "MY DISC"},
    };
    for (const auto& c : cases) {
        // Each case mounts the same folder with a different device, and every fallback expects MY
        // DISC, the last folder name despite the trailing slash.
        FixedDriveSource source({{"x", work / "MY DISC/", c.device, "iso9660"}});
        LinuxFileServices files(source);
        EXPECT_EQ(files.volumeLabel("D:\\"), c.label) << c.device;
    }
    fs::current_path(before);
}

TEST(VolumeLabel, OnlyForADriveRootWithADisc)
{
    TempDir work;
    // Here D has a folder but no device and E has a device but no mount point. F is not a drive at
    // all.
    FixedDriveSource source({{"x", work.path(), "", "udf"}, {"y", "", "/dev/sr1", ""}});
    LinuxFileServices files(source);
    // C is not an optical drive, so it yields an empty label rather than a failure.
    EXPECT_EQ(files.volumeLabel("C:\\"), "");
    const struct {
        std::string root;
        int code;
    } failing[] = {
        {"E:\\", ENOMEDIUM}, {"F:\\", ENODEV},  {"D:\\sub\\", EINVAL},
        {"D:", EINVAL},      {"D:\\x", EINVAL},
    };
    for (const auto& c : failing)
        EXPECT_EQ(failureCode([&] { files.volumeLabel(c.root); }), c.code) << c.root;
}

// An image file opened as a drive of its own: after the drives of the machine, the same drive
// however it is named, and nothing that is not a regular file holding a volume.
TEST_F(DiscTest, AnOpenedImageIsADriveOfItsOwnAndOnlyAnImageIs)
{
    VELLORAN_REQUIRE_PROGRAM("xorriso");
    const TempDir work;
    const fs::path image = makeImage(work, 3000);
    fs::create_symlink(image, work / "link.iso");
    ASSERT_EQ(::mkfifo((work / "pipe").c_str(), 0600), 0);
    writeFile(work / "notes.txt", std::string(40000, 'n'));

    // The image takes the letter after the fixture's D and E. Opening it again through a symlink
    // gives back that same F:.
    EXPECT_EQ(files.openImage(image.string()), "F:\\");
    EXPECT_EQ(files.openImage((work / "link.iso").string()), "F:\\");
    EXPECT_EQ(files.volumeLabel("F:\\"), "MYLABEL");
    EXPECT_EQ(files.fileSize("F:\\B.BIN"), 3000);
    // A text file without a volume, a fifo and a folder each yield nullopt rather than a failure,
    // while a missing path at 813 throws ENOENT.
    for (const char* other : {"notes.txt", "pipe", "tree"})
        EXPECT_EQ(files.openImage((work / other).string()), std::nullopt) << other;
    try {
        files.openImage((work / "gone.iso").string());
        ADD_FAILURE() << "a missing file was opened";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    std::vector<char> letters;
    for (const DriveInfo& drive : files.drives())
        letters.push_back(drive.letter);
    EXPECT_EQ(letters, (std::vector<char>{'C', 'D', 'E', 'F'}));
}

TEST(FuseIsoDisc, IsFoundListedReadAndCopied)
{
    VELLORAN_REQUIRE_FUSE();

    TempDir work;
    const std::string image = makeImage(work, 5000);
    const std::string content = TreeBuilder::expectedContent("B.BIN", 5000);
    const std::string named = work / "mnt point";
    const std::string plain = work / "FALLBACK";
    fs::create_directory(named);
    fs::create_directory(plain);
    // -n: no ~/.mtab.fuseiso; -f: stays our child, as FuseMount needs; -s: one thread. Named after
    // the image, the first mount shows it as its source and its label can be read.
    FuseMount first(
        {"fuseiso", "-n", image, named, "-f", "-s", "-o", "fsname=" + image + ",subtype=fuseiso"},
        named, work / "first.log");
    FuseMount second({"fuseiso", "-n", image, plain, "-f", "-s"}, plain, work / "second.log");
    ASSERT_TRUE(first.mounted() && second.mounted());

    TempDir noSysfs;
    // An empty folder stands where sysfs would be read, so the drives checked are the two FUSE
    // mounts found in this process's mountinfo.
    SystemDriveSource source(noSysfs.path(), "/proc/self/mountinfo");
    const auto drives = source.opticalDrives();
    char namedLetter = 0;
    char plainLetter = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        // The expected letter is D plus the index in the source's order.
        const char letter = static_cast<char>('D' + i);
        if (drives[i].mountPoint == named) {
            namedLetter = letter;
            EXPECT_EQ(drives[i].fsType, "fuse.fuseiso");
            EXPECT_EQ(drives[i].device, image);
        } else if (drives[i].mountPoint == plain) {
            plainLetter = letter;
            EXPECT_EQ(drives[i].fsType, "fuse.fuseiso");
            // Without fsname the mount's source is just the word fuseiso, so its label falls back
            // to the folder name FALLBACK.
            EXPECT_EQ(drives[i].device, "fuseiso");
        }
    }
    ASSERT_NE(namedLetter, 0);
    ASSERT_NE(plainLetter, 0);

    TempDir dest;
    {
        LinuxFileServices files(source);
        const std::string root{namedLetter, ':', '\\'};
        EXPECT_EQ(files.volumeLabel(root), "MYLABEL");
        EXPECT_EQ(files.volumeLabel(std::string{plainLetter, ':', '\\'}), "FALLBACK");

        const FolderListing listing = files.listFolder(root);
        EXPECT_EQ(sorted(listing), (Entries{
                                       {"B.BIN", EntryKind::File},
                                       {"DOCS", EntryKind::Folder},
                                       {"sub dir", EntryKind::Folder},
                                   }));
        EXPECT_EQ(listing.failure, 0);

        const std::int64_t size = files.fileSize(root + "B.BIN");
        ASSERT_EQ(size, 5000);
        files.open(root + "B.BIN");
        std::string back(static_cast<std::size_t>(size), '\0');
        // Reads in 512-byte pieces. The last piece starts at 4608 and holds 5000 - 4608 = 392
        // bytes.
        for (std::int64_t offset = 0; offset < size; offset += 512) {
            const auto count =
                static_cast<std::int32_t>(std::min<std::int64_t>(512, size - offset));
            files.read(offset, back.data() + offset, count);
        }
        EXPECT_EQ(back, content);
        // A full 512-byte read at 4608 would end at 5120, past the 5000-byte file, so it fails
        // with ENODATA instead of returning fewer bytes.
        EXPECT_EQ(failureCode([&] { files.read(4608, back.data(), 512); }), ENODATA);
        files.close();

        const std::string rescueFolder = onDriveC(dest.path());
        // Copies need the rescue folder opened first, as the copy fixtures do in SetUp.
        files.openRescueFolder(rescueFolder, files.folderIdentity(rescueFolder));
        files.copyFile(root + "DOCS\\A.TXT", rescueFolder, true, nullptr);
        files.closeRescueFolder();
        EXPECT_EQ(readFile(dest / "A.TXT"), "hello");
    }
}

}  // namespace
}  // namespace velloran::test
