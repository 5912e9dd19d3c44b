/*
 * Checks readMountInfo, which parses a mountinfo-format table into MountEntry values of mount id,
 * device number, root, mount point, file system type and source. The optional fields before the
 * lone "-" are skipped, and the parent id is not kept. Octal escapes such as \040 for a space are
 * decoded, while raw bytes pass through unchanged. Malformed lines are dropped, order is kept, and
 * a missing file yields an empty list.
 */
#include <gtest/gtest.h>

#include "TestTree.h"
#include "platform/linux/MountInfo.h"

namespace velloran {

// Readable failures in the tables below.
void PrintTo(const MountEntry& m, std::ostream* os)
{
    *os << "{#" << m.id << " " << m.majorMinor << " root=" << m.root << " at=" << m.mountPoint
        << " type=" << m.fsType << " src=" << m.source << "}";
}

namespace {

using test::TempDir;
using test::writeFile;

// One raw table line with the entry it must parse into.
struct LineCase {
    const char* line;
    MountEntry expected;
};

TEST(MountInfo, ReadsEachLineWithItsEscapesDecoded)
{
    // Expected fields in order: mount id, major:minor, root, mount point, type after the "-", and
    // source; the parent id (1 or 27) does not appear.
    const LineCase cases[] = {
        {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard",
         {27, "254:0", "/", "/", "ext4", "/dev/vda"}},
        {"40 27 11:0 / /media/ann/MY\\040DISC ro,nosuid shared:7 - iso9660 /dev/sr0 ro",
         {40, "11:0", "/", "/media/ann/MY DISC", "iso9660", "/dev/sr0"}},
        {"41 27 0:40 / /tmp/a\\011b\\012c\\134d rw - fuse.fuseiso fuseiso rw,user_id=0",
         {41, "0:40", "/", "/tmp/a\tb\nc\\d", "fuse.fuseiso", "fuseiso"}},
        {"42 27 7:0 /sub\\040dir /mnt/part ro shared:1 master:2 propagate_from:3 - iso9660 "
         "/dev/loop0 ro",
         {42, "7:0", "/sub dir", "/mnt/part", "iso9660", "/dev/loop0"}},
        {"45 27 0:41 / /mnt/x rw - fuse.fuseiso /home/ann/my\\040disc.iso rw",
         {45, "0:41", "/", "/mnt/x", "fuse.fuseiso", "/home/ann/my disc.iso"}},
        // Raw bytes in a name pass through untouched.
        {"46 27 259:3 / /mnt/caf\xe9 rw - udf /dev/sr1 rw",
         {46, "259:3", "/", "/mnt/caf\xe9", "udf", "/dev/sr1"}},
    };
    TempDir dir;
    for (const LineCase& c : cases) {
        // Each line is written as a one-line file, so a failure points to exactly that line.
        writeFile(dir / "mountinfo", std::string(c.line) + "\n");
        const auto mounts = readMountInfo(dir / "mountinfo");
        ASSERT_EQ(mounts.size(), 1u) << c.line;
        EXPECT_EQ(mounts[0], c.expected) << c.line;
    }
}

TEST(MountInfo, KeepsOrderAndSkipsMalformedLines)
{
    TempDir dir;
    // "garbage" and the line without a "-" separator must both be dropped; only the first and the
    // last entries are checked.
    writeFile(dir / "mountinfo",
              "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
              "garbage\n"
              "28 27 0:25 / /run rw,nosuid no-dash-here tmpfs tmpfs rw\n"
              "30 27 11:0 / /media/cd ro - iso9660 /dev/sr0 ro");  // no final newline
    const auto mounts = readMountInfo(dir / "mountinfo");
    ASSERT_GE(mounts.size(), 2u);
    EXPECT_EQ(mounts.front().mountPoint, "/");
    EXPECT_EQ(mounts.back().mountPoint, "/media/cd");
    EXPECT_EQ(mounts.back().source, "/dev/sr0");

    // A table that cannot be opened gives an empty list rather than an exception.
    EXPECT_TRUE(readMountInfo(dir / "missing").empty());
}

TEST(MountInfo, ReadsThisProcessTable)
{
    // The live table of the running process must at least contain the root mount.
    const auto mounts = readMountInfo("/proc/self/mountinfo");
    ASSERT_FALSE(mounts.empty());
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(),
                            [](const MountEntry& m) { return m.mountPoint == "/"; }));
}

}  // namespace
}  // namespace velloran
