/*
 * Tests VolumeDiscReader with an in-memory SectorSource and a fixed DiscVolume, standing in for a
 * real drive and parser. The fixture gives the reader an opener that hands over the MemoryDisc
 * with session start 16. It also gives a parser that checks it gets that disc and that session and
 * returns sampleVolume. Counters show the disc is opened and parsed once, and only on first use.
 * The tests check listing and lookup errors, how file offsets map through extents to sector reads
 * (logged by MemoryDisc), that sub-sector reads reuse a sector until the next open, and that a bad
 * sector fails only the reads that touch it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DiscFixture.h"
#include "platform/linux/VolumeDiscReader.h"

namespace velloran::test {
namespace {

// A disc in memory whose sector n holds the byte n % 251 throughout, each read logged; reads
// that touch a bad sector fail with EIO, as a drive's medium error does.
class MemoryDisc : public SectorSource {
public:
    // One logged readSectors request. Equality lets tests compare whole logs.
    struct Read {
        std::int64_t first;
        std::int32_t count;
        bool operator==(const Read&) const = default;
    };

    MemoryDisc(std::int64_t sectors, std::set<std::int64_t> bad)
        : m_sectors(sectors), m_bad(std::move(bad))
    {}
    // Every request is logged before it is checked, so failed reads appear in the log too. Range
    // errors give ENXIO, and any bad sector in the run gives EIO before any byte is written.
    void readSectors(std::int64_t first, std::int32_t count, char* buffer) override
    {
        reads.push_back({first, count});
        if (first < 0 || count < 0 || first + count > m_sectors)
            throw PlatformError(ENXIO);
        for (std::int64_t s = first; s < first + count; ++s)
            if (m_bad.count(s) != 0)
                throw PlatformError(EIO);
        for (std::int64_t s = first; s < first + count; ++s)
            std::memset(buffer + (s - first) * DiscSectorSize, byteOf(s),
                        static_cast<std::size_t>(DiscSectorSize));
    }
    std::int64_t sectorCount() const override { return m_sectors; }
    // Sectors 251 apart share a byte; otherwise each sector in a run is recognisable by its byte.
    // For example, sector 200 gives 200 as a char.
    static char byteOf(std::int64_t sector) { return static_cast<char>(sector % 251); }

    std::vector<Read> reads;

private:
    std::int64_t m_sectors;
    std::set<std::int64_t> m_bad;
};

// Every file gets the same modified time, which the reading test checks through modifiedTime.
DiscEntry file(std::string name, std::int64_t size, std::vector<DiscExtent> extents)
{
    DiscEntry entry;
    entry.name = std::move(name);
    entry.size = size;
    entry.modified = 1700000000;
    entry.extents = std::move(extents);
    return entry;
}

// Every folder's directory claims sector 30, so the listing-failure message can be checked for
// "sectors 30". A non-zero failure becomes the folder's listingFailure.
DiscEntry folder(std::string name, std::vector<DiscEntry> children, int failure = 0)
{
    DiscEntry entry;
    entry.name = std::move(name);
    entry.folder = true;
    entry.extents = {{30, 1}};
    entry.children = std::move(children);
    entry.listingFailure = failure;
    return entry;
}

// D:\ holds A.BIN (two extents: sectors 100-102 and 200-201, its last sector half used),
// EMPTY.TXT, "back\slash", DOCS\ (with NOTE.TXT in sector 50) and BROKEN\ (unreadable).
DiscVolume sampleVolume()
{
    DiscVolume volume;
    volume.fileSystem = "iso9660";
    volume.label = "SAMPLE";
    volume.volumeId = "SAMPLE";
    volume.created = "2026121418000000\x10";  // the zone byte of an ISO 9660 time
    volume.sectors = 400;
    // A.BIN is 9216 bytes spread over 5 sectors (10240 bytes), so only the first 1024 bytes of
    // sector 201 belong to it. The listing test expects "back\slash" to carry EILSEQ.
    volume.root =
        folder("", {file("A.BIN", 5 * 2048 - 1024, {{100, 3}, {200, 2}}), file("EMPTY.TXT", 0, {}),
                    file("back\\slash", 10, {{60, 1}}),
                    folder("DOCS", {file("NOTE.TXT", 5, {{50, 1}})}), folder("BROKEN", {}, EIO)});
    return volume;
}

class VolumeReaderTest : public ::testing::Test {
protected:
    VolumeReaderTest()
    {
        // The disc has 400 sectors, and sector 201 is bad: it is A.BIN's last sector.
        auto disc = std::make_unique<MemoryDisc>(400, std::set<std::int64_t>{201});
        // A raw pointer is kept so tests can inspect the read log after ownership moves into the
        // reader.
        m_disc = disc.get();
        m_medium = std::move(disc);
    }

    // The opener moves m_medium out, so a second call would hand over an empty source. That is why
    // the tests expect exactly one open.
    VolumeDiscReader reader{"D:\\",
                            [this] {
                                m_opens += 1;
                                return DiscMedium{std::move(m_medium), 16};
                            },
                            [this](SectorSource& source, std::int64_t session) {
                                m_parses += 1;
                                EXPECT_EQ(&source, m_disc);
                                EXPECT_EQ(session, 16);
                                return std::make_shared<const DiscVolume>(sampleVolume());
                            }};
    MemoryDisc* m_disc = nullptr;
    std::unique_ptr<SectorSource> m_medium;
    int m_opens = 0;
    int m_parses = 0;
};

TEST_F(VolumeReaderTest, ListsTheVolumesTreeAsAMountedDiscIsListed)
{
    EXPECT_EQ(m_parses, 0);  // nothing is read before the reader is used
    EXPECT_EQ(sorted(reader.listFolder("D:\\")),
              (Entries{{"A.BIN", EntryKind::File},
                       {"BROKEN", EntryKind::Folder},
                       {"DOCS", EntryKind::Folder},
                       {"EMPTY.TXT", EntryKind::File},
                       {"back\\slash", EntryKind::File, EILSEQ}}));
    EXPECT_EQ(sorted(reader.listFolder("D:\\DOCS\\")), (Entries{{"NOTE.TXT", EntryKind::File}}));
    EXPECT_EQ(reader.fileSize("D:\\DOCS\\NOTE.TXT"), 5);
    EXPECT_EQ(reader.fileSize("D:\\A.BIN"), 5 * 2048 - 1024);
    // The identity is built from the volume id, the creation time and the sector count, joined by
    // bars.
    EXPECT_EQ(reader.discIdentity(), "SAMPLE|2026121418000000%10|400");
    EXPECT_EQ(m_opens, 1);
    EXPECT_EQ(m_parses, 1);
    // Listing and sizes come from the parsed tree alone, so the disc is never read.
    EXPECT_TRUE(m_disc->reads.empty());

    // BROKEN opened as a file gives EISDIR, and a path through it repeats its EIO. A.BIN used as a
    // folder gives ENOTDIR. A path on another drive gives EINVAL.
    const struct {
        std::string folder;
        int listing;  // listFolder's failure
        std::string file;
        int opening;  // fileSize's and open's
    } failing[] = {
        {"D:\\BROKEN\\", EIO, "D:\\BROKEN", EISDIR},
        {"D:\\MISSING\\", ENOENT, "D:\\MISSING", ENOENT},
        {"D:\\A.BIN\\", ENOTDIR, "D:\\A.BIN\\X", ENOTDIR},
        {"D:\\BROKEN\\X\\", EIO, "D:\\BROKEN\\X", EIO},
        {"E:\\", EINVAL, "E:\\A.BIN", EINVAL},
    };
    for (const auto& c : failing) {
        EXPECT_EQ(failureCode([&] { reader.listFolder(c.folder); }), c.listing) << c.folder;
        EXPECT_EQ(failureCode([&] { reader.fileSize(c.file); }), c.opening) << c.file;
        EXPECT_EQ(failureCode([&] { reader.open(c.file); }), c.opening) << c.file;
    }
    // The folder's line can say where on the disc its directory lies.
    try {
        reader.listFolder("D:\\BROKEN\\");
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("sectors 30"), std::string::npos) << error.what();
    }
}

TEST_F(VolumeReaderTest, ReadsABlockFromTheSectorsOfItsExtents)
{
    reader.open("D:\\A.BIN");
    EXPECT_EQ(reader.modifiedTime(), 1700000000);
    EXPECT_EQ(reader.openExtents(), (std::vector<DiscExtent>{{100, 3}, {200, 2}}));
    const struct {
        std::int64_t offset;
        std::int32_t count;
        std::vector<MemoryDisc::Read> reads;
    } cases[] = {
        {0, 2048, {{100, 1}}},
        {0, 3 * 2048, {{100, 3}}},
        {100, 10, {{100, 1}}},
        {2047, 2, {{100, 2}}},
        {2 * 2048 + 5, 2048, {{102, 1}, {200, 1}}},  // across the two extents
        {3 * 2048, 10, {{200, 1}}},
    };
    for (const auto& c : cases) {
        m_disc->reads.clear();
        // A null buffer still reads the same sectors, which is why every case's reads appear twice
        // in the log.
        for (const bool dropped : {false, true}) {
            std::vector<char> buffer(static_cast<std::size_t>(c.count), '?');
            // Reopening drops any sector held from the earlier read, so both passes reach the
            // disc.
            reader.open("D:\\A.BIN");  // nothing held from an earlier read
            reader.read(c.offset, dropped ? nullptr : buffer.data(), c.count);
            if (dropped)
                continue;
            for (std::int32_t i = 0; i < c.count; ++i) {
                const std::int64_t at = c.offset + i;
                // File bytes 0 to 6143 lie in sectors 100 to 102; later bytes start over at sector
                // 200.
                const std::int64_t sector = at < 3 * 2048 ? 100 + at / 2048 : 200 + at / 2048 - 3;
                ASSERT_EQ(buffer[static_cast<std::size_t>(i)], MemoryDisc::byteOf(sector))
                    << "byte " << at;
            }
        }
        std::vector<MemoryDisc::Read> twice = c.reads;
        twice.insert(twice.end(), c.reads.begin(), c.reads.end());
        EXPECT_EQ(m_disc->reads, twice) << c.offset << " +" << c.count;
    }
}

// Blocks smaller than a sector read each sector once, in every block's bytes; a new open reads
// the disc again.
TEST_F(VolumeReaderTest, SmallBlocksReadEachSectorOnce)
{
    // Sixteen 512-byte reads cover four sectors. Each sector is read once per open, so the second
    // pass's open doubles the log.
    for (int pass = 0; pass < 2; ++pass) {
        reader.open("D:\\A.BIN");
        std::vector<char> bytes(4 * 2048);  // up to the bad sector
        for (std::size_t at = 0; at < bytes.size(); at += 512)
            reader.read(static_cast<std::int64_t>(at), bytes.data() + at, 512);
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const std::int64_t n = static_cast<std::int64_t>(at / 2048);
            // n runs 0 to 3; n = 3 maps to 197 + 3 = 200, the second extent's first sector.
            ASSERT_EQ(bytes[at], MemoryDisc::byteOf(n < 3 ? 100 + n : 197 + n)) << at;
        }
    }
    const std::vector<MemoryDisc::Read> once = {{100, 1}, {101, 1}, {102, 1}, {200, 1}};
    std::vector<MemoryDisc::Read> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(m_disc->reads, twice);
}

TEST_F(VolumeReaderTest, AnUnreadableSectorFailsOnlyTheBlocksHoldingIt)
{
    reader.open("D:\\A.BIN");
    char buffer[2048];
    // Sector 201 holds the file's last 1,024 bytes.
    EXPECT_EQ(failureCode([&] { reader.read(4 * 2048, buffer, 1024); }), EIO);
    // Sector 200 reads fine even though the next sector is bad.
    EXPECT_EQ(failureCode([&] { reader.read(3 * 2048, buffer, 2048); }), 0);
    // Past the file's end, and without an open file.
    EXPECT_EQ(failureCode([&] { reader.read(4 * 2048, buffer, 1025); }), ENODATA);
    reader.open("D:\\EMPTY.TXT");
    // A zero-length read at offset 0 succeeds even for an empty file.
    EXPECT_EQ(failureCode([&] { reader.read(0, buffer, 0); }), 0);
    EXPECT_EQ(failureCode([&] { reader.read(0, buffer, 1); }), ENODATA);
    reader.close();
    EXPECT_EQ(failureCode([&] { reader.read(0, buffer, 1); }), EBADF);
    EXPECT_EQ(failureCode([&] { reader.modifiedTime(); }), EBADF);
}

TEST(VolumeReader, ADiscThatCannotBeReadFailsEveryListing)
{
    int opens = 0;
    VolumeDiscReader reader(
        "D:\\",
        [&]() -> DiscMedium {
            opens += 1;
            throw PlatformError(ENOMEDIUM);
        },
        [](SectorSource&, std::int64_t) -> std::shared_ptr<const DiscVolume> { return nullptr; });
    EXPECT_EQ(failureCode([&] { reader.listFolder("D:\\"); }), ENOMEDIUM);
    EXPECT_EQ(failureCode([&] { reader.fileSize("D:\\A"); }), ENOMEDIUM);
    // The opener's failure is not remembered: each call opens again, so two calls mean two opens,
    // and the parser is never reached.
    EXPECT_EQ(opens, 2);
}

}  // namespace
}  // namespace velloran::test
