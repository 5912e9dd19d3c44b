/*
 * Tests MapReader, which walks a file of a given size through read callbacks and builds a map of
 * byte ranges, each with a RangeStatus. ScriptedFile plays the disc: it fails any read that
 * touches a bad byte, reports Slow for slow bytes, and logs every read and how often each sector
 * was asked for. Each test builds a reader from a size, a block size and a third argument that the
 * retry test sets to 2. It then runs the reader with a ReadAt and a Stopped callback and checks
 * map(), complete() and slowRanges(). The last two tests seed a later pass from an earlier map
 * with startFrom.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check/MapReader.h"

using namespace velloran;

namespace {

using S = RangeStatus;
using Outcome = MapReader::Outcome;
constexpr std::int64_t K = MapReader::Sector;

struct Bytes {
    // Both ends count, so {0, 0} is one byte and {K, 2 * K - 1} is exactly sector 1.
    std::int64_t first, last;  // inclusive
};

// A file whose reads fail where they touch a bad byte, counting the reads of each sector.
struct ScriptedFile {
    std::vector<Bytes> bad;
    std::vector<Bytes> slow;
    std::map<std::int64_t, int> readsOfSector;
    std::vector<std::pair<std::int64_t, std::int32_t>> reads;
    // Any value of 0 or more stops the run once that many reads have been made.
    int stopAfter = -1;  // reads before a stop; -1: never

    // This compares a half-open read [offset, offset + count) with an inclusive range. A read at K
    // of K bytes does not touch {K - 1, K - 1}, because K <= K - 1 is false.
    static bool touches(const std::vector<Bytes>& ranges, std::int64_t offset, std::int32_t count)
    {
        for (const Bytes& r : ranges)
            if (offset <= r.last && r.first < offset + count)
                return true;
        return false;
    }
    // The lambda captures this, so the ScriptedFile must outlive the run and must not be moved
    // while the callback is held. Bad wins over Slow when a read touches both.
    MapReader::ReadAt reader()
    {
        return [this](std::int64_t offset, std::int32_t count) {
            reads.emplace_back(offset, count);
            // This counts each sector the read overlaps. A read at 0 of 2 * K bytes counts sectors
            // 0 and 1 and stops at s = 2, since 2 * K < 2 * K is false.
            for (std::int64_t s = offset / K; s * K < offset + count; ++s)
                ++readsOfSector[s];
            if (touches(bad, offset, count))
                return Outcome::Bad;
            return touches(slow, offset, count) ? Outcome::Slow : Outcome::Good;
        };
    }
    MapReader::Stopped stopper()
    {
        return [this] { return stopAfter >= 0 && static_cast<int>(reads.size()) >= stopAfter; };
    }
};

// The status is printed as its character, so a mismatch shows as readable text such as "0+1024+ ".
std::string describe(const std::vector<MappedRange>& ranges)
{
    std::string text;
    for (const MappedRange& r : ranges)
        text += std::to_string(r.pos) + "+" + std::to_string(r.size) + static_cast<char>(r.status) +
                " ";
    return text;
}

TEST(MapReader, FindsEveryBadSectorAndTriesNoneMoreThanTwice)
{
    struct Case {
        const char* what;
        std::int64_t size;
        std::int32_t blockSize;
        std::vector<Bytes> bad;
        std::vector<MappedRange> expected;
    };
    // Bad bytes {40 * K - 1, 41 * K} touch sectors 39, 40 and 41, so they come out as one 3 * K
    // Unreadable range at 39 * K. The 100-byte tail stays its own range, and the 65536-byte block
    // is cut short at the file's end.
    const Case cases[] = {
        {"clean", 10 * K + 5, 512, {}, {{0, 10 * K + 5, S::Read}}},
        {"one byte at the start",
         10 * K,
         512,
         {{0, 0}},
         {{0, K, S::Unreadable}, {K, 9 * K, S::Read}}},
        {"the last, partial sector",
         10 * K + 100,
         65536,
         {{10 * K + 50, 10 * K + 50}},
         {{0, 10 * K, S::Read}, {10 * K, 100, S::Unreadable}}},
        {"three ranges, one crossing a sector edge",
         100 * K,
         8 * K,
         {{0, 10}, {40 * K - 1, 41 * K}, {99 * K, 100 * K - 1}},
         {{0, K, S::Unreadable},
          {K, 38 * K, S::Read},
          {39 * K, 3 * K, S::Unreadable},
          {42 * K, 57 * K, S::Read},
          {99 * K, K, S::Unreadable}}},
        {"a long run inside big reads",
         1000 * K,
         64 * K,
         {{100 * K, 163 * K + 7}},
         {{0, 100 * K, S::Read}, {100 * K, 64 * K, S::Unreadable}, {164 * K, 836 * K, S::Read}}},
        {"whole file bad", 5 * K, 512, {{0, 5 * K - 1}}, {{0, 5 * K, S::Unreadable}}},
        {"empty", 0, 512, {}, {{0, 0, S::Read}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields are set in order: bad, slow, readsOfSector, reads, stopAfter.
        ScriptedFile file{c.bad, {}, {}, {}, -1};
        MapReader reader(c.size, c.blockSize, 0);
        reader.run(file.reader(), file.stopper());
        const RangeMap map = reader.map();
        EXPECT_EQ(describe(map.ranges), describe(c.expected));
        EXPECT_EQ(map.currentStatus, '+');
        EXPECT_EQ(reader.complete(), c.bad.empty());
        // A sector read three times would mean a pass had read again what was already settled.
        for (const auto& [sector, reads] : file.readsOfSector)
            EXPECT_LE(reads, 2) << "sector " << sector;
        // No read past the file's end.
        for (const auto& [offset, count] : file.reads)
            EXPECT_LE(offset + count, c.size);
    }
}

TEST(MapReader, TheSkipGrowsOverFailuresInARowAndResetsAfterAGoodRead)
{
    // 1,000 sectors of 1 read each; 1 % of the file is 10 sectors, the skip's cap.
    ScriptedFile file{{{100 * K, 150 * K - 1}, {400 * K, 400 * K}}, {}, {}, {}, -1};
    // With a block of K, every read covers one sector, so offset / K is the sector index.
    MapReader reader(1000 * K, K, 0);
    std::vector<std::int64_t> copying;
    MapReader::ReadAt read = file.reader();
    bool copyingPass = true;
    reader.run(
        [&](std::int64_t offset, std::int32_t count) {
            // Copying reads run forwards; the first read backwards is the trimming's.
            if (!copying.empty() && offset / K < copying.back())
                copyingPass = false;
            if (copyingPass)
                copying.push_back(offset / K);
            return read(offset, count);
        },
        file.stopper());
    // The gaps are 1, 2, 4 and 8, then the cap of 10 three times. 155 is the first good read past
    // the bad run, which ends at 149, and after it the step is 1 again.
    const std::vector<std::int64_t> expectedAfter100 = {100, 101, 103, 107, 115,
                                                        125, 135, 145, 155, 156};
    const auto at = std::find(copying.begin(), copying.end(), 100);
    ASSERT_NE(at, copying.end());
    EXPECT_EQ(std::vector<std::int64_t>(at, at + 10), expectedAfter100);
    // After a good read the skip is one read again: the next failure's neighbour is read.
    EXPECT_NE(std::find(copying.begin(), copying.end(), 401), copying.end());
    EXPECT_EQ(describe(reader.map().ranges), describe({{0, 100 * K, S::Read},
                                                       {100 * K, 50 * K, S::Unreadable},
                                                       {150 * K, 250 * K, S::Read},
                                                       {400 * K, K, S::Unreadable},
                                                       {401 * K, 599 * K, S::Read}}));
}

TEST(MapReader, AStopLeavesWhatWasNotTriedUntried)
{
    // With 2 * K reads, reads 1 to 10 cover bytes 0 to 20 * K. Read 11 fails at 20 * K and read 12
    // succeeds at 22 * K; the stop then leaves 24 * K onward Untried.
    ScriptedFile file{{{20 * K, 20 * K}}, {}, {}, {}, 12};
    MapReader reader(40 * K, 2 * K, 0);
    reader.run(file.reader(), file.stopper());
    EXPECT_EQ(file.reads.size(), 12u);
    EXPECT_EQ(describe(reader.map().ranges), describe({{0, 20 * K, S::Read},
                                                       {20 * K, 2 * K, S::NotTrimmed},
                                                       {22 * K, 2 * K, S::Read},
                                                       {24 * K, 16 * K, S::Untried}}));
    EXPECT_EQ(reader.map().currentStatus, '?');
    EXPECT_FALSE(reader.complete());
}

TEST(MapReader, RetriesAndALaterPassReadOnlyWhatIsStillMissing)
{
    ScriptedFile file{{{3 * K, 3 * K}}, {}, {}, {}, -1};
    // One sector of a 4 * K block is bad. Copying and scraping each read sector 3 once, and the
    // value 2 adds two more attempts.
    MapReader first(8 * K, 4 * K, 2);
    first.run(file.reader(), file.stopper());
    EXPECT_EQ(file.readsOfSector[3], 4);  // copying, scraping... then two retries
    EXPECT_EQ(first.map().currentPass, 2);

    // The disc read again without its fault: only sector 3 is asked for.
    ScriptedFile healed;
    MapReader later(8 * K, 4 * K, 0);
    // Only sector 3 is still missing, so the later pass reads just that one sector.
    later.startFrom(first.map());
    later.run(healed.reader(), healed.stopper());
    EXPECT_EQ(healed.reads, (std::vector<std::pair<std::int64_t, std::int32_t>>{{3 * K, 2048}}));
    EXPECT_TRUE(later.complete());
}

TEST(MapReader, ALaterPassReadsEveryAreaTheEarlierMapDoesNotMarkRead)
{
    // Sectors 2 and 3 of an 8-sector file carry the status; the rest was read.
    for (const S status : {S::Untried, S::NotTrimmed, S::NotScraped, S::Unreadable}) {
        SCOPED_TRACE(static_cast<char>(status));
        RangeMap earlier;
        earlier.ranges = {{0, 2 * K, S::Read}, {2 * K, 2 * K, status}, {4 * K, 4 * K, S::Read}};
        ScriptedFile healed;
        MapReader later(8 * K, 4 * K, 0);
        later.startFrom(earlier);
        later.run(healed.reader(), healed.stopper());
        // The two missing sectors fit in one 4 * K block, so one read of 2 * K covers them,
        // whatever the status.
        EXPECT_EQ(healed.reads,
                  (std::vector<std::pair<std::int64_t, std::int32_t>>{{2 * K, 2 * K}}));
        EXPECT_TRUE(later.complete());
    }
}

TEST(MapReader, SlowReadsAreReadAndNoted)
{
    // Bytes 5 * K to 6 * K touch sectors 5 and 6. Those reads succeed but are slow, which gives
    // one Read slow range of 2 * K at 5 * K.
    ScriptedFile file{{}, {{5 * K, 6 * K}}, {}, {}, -1};
    MapReader reader(10 * K, K, 0);
    reader.run(file.reader(), file.stopper());
    EXPECT_TRUE(reader.complete());
    EXPECT_EQ(describe(reader.slowRanges()), describe({{5 * K, 2 * K, S::Read}}));
}

}  // namespace
