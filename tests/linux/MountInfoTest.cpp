#include <gtest/gtest.h>

#include "platform/linux/MountInfo.h"

namespace velloran {

// Readable failures in the tables below.
void PrintTo(const MountEntry& m, std::ostream* os)
{
    *os << "{" << m.majorMinor << " root=" << m.root << " at=" << m.mountPoint
        << " type=" << m.fsType << " src=" << m.source << "}";
}

namespace {

struct LineCase {
    const char* line;
    MountEntry expected;
};

TEST(MountInfo, DecodesEachLine)
{
    const LineCase cases[] = {
        {"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard",
         {"254:0", "/", "/", "ext4", "/dev/vda"}},
        {"40 27 11:0 / /media/ann/MY\\040DISC ro,nosuid shared:7 - iso9660 /dev/sr0 ro",
         {"11:0", "/", "/media/ann/MY DISC", "iso9660", "/dev/sr0"}},
        {"41 27 0:40 / /tmp/a\\011b\\012c\\134d rw - fuse.fuseiso fuseiso rw,user_id=0",
         {"0:40", "/", "/tmp/a\tb\nc\\d", "fuse.fuseiso", "fuseiso"}},
        {"42 27 7:0 /sub\\040dir /mnt/part ro shared:1 master:2 propagate_from:3 - iso9660 /dev/loop0 ro",
         {"7:0", "/sub dir", "/mnt/part", "iso9660", "/dev/loop0"}},
        {"45 27 0:41 / /mnt/x rw - fuse.fuseiso /home/ann/my\\040disc.iso rw",
         {"0:41", "/", "/mnt/x", "fuse.fuseiso", "/home/ann/my disc.iso"}},
        // Raw bytes in a name pass through untouched.
        {"46 27 0:42 / /mnt/caf\xe9 rw - udf /dev/sr1",
         {"0:42", "/", "/mnt/caf\xe9", "udf", "/dev/sr1"}},
    };
    for (const LineCase& c : cases) {
        const auto mounts = parseMountInfo(c.line);
        ASSERT_EQ(mounts.size(), 1u) << c.line;
        EXPECT_EQ(mounts[0], c.expected) << c.line;
    }
}

TEST(MountInfo, KeepsOrderAndSkipsMalformedLines)
{
    const std::string text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                             "\n"
                             "garbage\n"
                             "28 27 0:25 / /run rw,nosuid no-dash-here tmpfs tmpfs rw\n"
                             "29 27 0:26 / /cut rw -\n"
                             "30 27 11:0 / /media/cd ro - iso9660 /dev/sr0 ro";  // no final newline
    const auto mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].mountPoint, "/media/cd");
    EXPECT_EQ(mounts[1].source, "/dev/sr0");
}

TEST(MountInfo, DecodesOnlyWholeOctalEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a\\040b", "a b"},   {"\\134\\134", "\\\\"}, {"end\\04", "end\\04"},  // cut short
        {"x\\9y", "x\\9y"},                                                    // not octal
        {"x\\08a", "x\\08a"}, {"\\", "\\"},           {"plain", "plain"},
    };
    for (const auto& [raw, decoded] : cases)
        EXPECT_EQ(decodeMountField(raw), decoded) << raw;
}

}  // namespace
}  // namespace velloran
