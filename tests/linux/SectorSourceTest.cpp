/*
 * Tests LinuxSectorSource against an image file whose sector n is filled with the byte n and which
 * ends in a 100-byte partial sector. One set of checks, expectReadsAndRange, runs against the
 * plain file and against a loop device made from the same file. It checks that the sector count
 * ignores the partial tail and that reads land correctly in buffers that are aligned, or off by 1
 * or 512 bytes. It also checks that any range reaching outside the disc fails with ENXIO and that
 * the newest session starts at 0. A last test shows that a fifo, a folder or a character device is
 * refused.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestTree.h"
#include "platform/linux/LinuxSectorSource.h"
#include "support/LoopDevice.h"

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

// With 40 sectors, every sector's fill byte (0 to 39) is distinct and fits in a char.
constexpr int ImageSectors = 40;

// Sector n holds the byte n throughout, so any sector read shows where it came from.
fs::path numberedImage(const TempDir& work)
{
    std::string bytes;
    for (int sector = 0; sector < ImageSectors; ++sector)
        bytes.append(static_cast<std::size_t>(DiscSectorSize), static_cast<char>(sector));
    // A trailing part of a sector is no sector.
    bytes.append(100, 'x');
    fs::path image = work / "numbered.img";
    writeFile(image, bytes);
    return image;
}

// Reads sectors into a buffer at `misalign` bytes past an aligned start, and checks each.
void expectSectors(LinuxSectorSource& disc, std::int64_t first, std::int32_t count,
                   std::size_t misalign)
{
    // The buffer has 8192 spare bytes, so up to 4095 bytes of alignment shift plus up to 512 of
    // misalignment still leave room for every sector. For example, count 17 gives 34816 + 8192
    // bytes.
    std::vector<char> memory(static_cast<std::size_t>(count * DiscSectorSize) + 8192);
    auto start = reinterpret_cast<std::uintptr_t>(memory.data());
    // (4096 - start % 4096) % 4096 is the distance to the next 4096-byte boundary, and 0 when
    // start is already on one. For example, start % 4096 = 3856 gives 240. Adding misalign then
    // moves the buffer off that boundary on purpose.
    char* buffer = memory.data() + ((4096 - start % 4096) % 4096) + misalign;
    disc.readSectors(first, count, buffer);
    // Only each sector's first and last byte are compared. That is enough to catch a sector
    // shifted or taken from the wrong place.
    for (std::int32_t i = 0; i < count; ++i)
        for (std::int64_t byte : {std::int64_t{0}, DiscSectorSize - 1})
            ASSERT_EQ(buffer[i * DiscSectorSize + byte], static_cast<char>(first + i))
                << "sector " << first + i << " misaligned by " << misalign;
}

void expectReadsAndRange(LinuxSectorSource& disc)
{
    // The count is 40, not 41: the 100 trailing bytes are not a sector.
    EXPECT_EQ(disc.sectorCount(), ImageSectors);
    for (const std::size_t misalign : {std::size_t{0}, std::size_t{1}, std::size_t{512}}) {
        expectSectors(disc, 0, 1, misalign);
        // The runs cover the first sector, a run of 17 sectors from the middle, and the last two
        // sectors ending exactly at the disc's end.
        expectSectors(disc, 3, 17, misalign);
        expectSectors(disc, ImageSectors - 2, 2, misalign);
    }
    char sector[2048];
    const struct {
        std::int64_t first;
        std::int32_t count;
    } outside[] = {{ImageSectors, 1}, {ImageSectors - 1, 2}, {-1, 1}, {0, -1}};
    for (const auto& c : outside)
        EXPECT_EQ(failureCode([&] { disc.readSectors(c.first, c.count, sector); }), ENXIO)
            << c.first << " +" << c.count;
    EXPECT_EQ(disc.newestSessionStart(), 0);
}

TEST(SectorSource, ReadsWholeSectorsOfAnImageIntoAnyBuffer)
{
    TempDir work;
    LinuxSectorSource image(numberedImage(work));
    EXPECT_FALSE(image.isDevice());
    expectReadsAndRange(image);
}

TEST(SectorSource, ReadsALoopDeviceDirectly)
{
    VELLORAN_REQUIRE_LOOP();
    TempDir work;
    const LoopDevice loop(numberedImage(work));
    LinuxSectorSource device(loop.path());
    EXPECT_TRUE(device.isDevice());
    // The device reports isDirect, so the misaligned buffers in expectReadsAndRange exercise reads
    // on that path too.
    EXPECT_TRUE(device.isDirect());
    expectReadsAndRange(device);
}

TEST(SectorSource, OpensOnlyABlockDeviceOrARegularFile)
{
    TempDir work;
    makeFifo(work / "fifo");
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {work / "fifo", EINVAL},  // refused without waiting for a writer
        {work.path(), EINVAL},
        {"/dev/null", EINVAL},
        {work / "missing.iso", ENOENT},
    };
    // Constructing the source must throw with the listed errno. A folder and the /dev/null
    // character device get EINVAL, the same as the fifo; a path that does not exist gets ENOENT.
    for (const auto& c : cases)
        EXPECT_EQ(failureCode([&] { LinuxSectorSource disc(c.path); }), c.code) << c.path;
}

}  // namespace
}  // namespace velloran::test
