#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/RangeMap.h"

namespace velloran {

// Reads one file past its bad places, after the block-level rescue strategy scaled to a file,
// and keeps a map of what each 2,048-byte sector (the optical one) came to:
// - copying: reads of the block size (whole sectors, at least one); a failed one marks its sectors
//   not yet trimmed and the next read skips ahead, the skip starting at one read, doubling at each
//   failure in a row, capped at 1 % of the file or 4 MiB, and back to one read after a good one;
// - trimming: each failed area read sector by sector from its leading edge forwards and from its
//   trailing edge backwards, each side until a sector fails;
// - scraping: what lies between, forwards, sector by sector;
// - retrying: `retries` more passes over the sectors still unreadable.
// No sector is tried more than twice before the retries. A sector is read whole or unreadable:
// bytes that a failing read of it returned are not trusted. A stop acts before the next read;
// whatever was not tried keeps its status.
class MapReader {
public:
    static constexpr std::int32_t Sector = 2048;
    enum class Outcome { Good, Slow, Bad, Stopped };
    // Reads `count` bytes at `offset`; Slow: good, but past the slow limit; Stopped: given up
    // for a stop, so its bytes stay untried and the reading ends.
    using ReadAt = std::function<Outcome(std::int64_t offset, std::int32_t count)>;
    using Stopped = std::function<bool()>;

    MapReader(std::int64_t size, std::int32_t blockSize, int retries);

    // An earlier map of the same file: what it marks read is not read again.
    void startFrom(const RangeMap& earlier);
    void run(const ReadAt& read, const Stopped& stopped);

    // The file's ranges, contiguous, whole sectors (the last ending at the file's end).
    RangeMap map() const;
    // The ranges read good but slow, in order, merged where they touch.
    const std::vector<MappedRange>& slowRanges() const { return m_slow; }
    bool complete() const;

private:
    enum class State : char { Untried, NotTrimmed, NotScraped, Unreadable, Read };
    std::int64_t sectorCount() const { return static_cast<std::int64_t>(m_states.size()); }
    std::int64_t startOf(std::int64_t sector) const { return sector * Sector; }
    std::int32_t bytesOf(std::int64_t first, std::int64_t count) const;
    // Reads sectors [first, first + count) in one read; false when it failed.
    bool readSectors(std::int64_t first, std::int64_t count);
    void copying();
    void trimmingAndScraping();
    void retrying();
    void mark(std::int64_t first, std::int64_t count, State state);
    void noteSlow(std::int64_t first, std::int64_t count);

    std::int64_t m_size;
    std::int64_t m_readSectors;  // sectors per copying read
    int m_retries;
    std::vector<State> m_states;
    std::vector<MappedRange> m_slow;
    const ReadAt* m_read = nullptr;
    const Stopped* m_stopped = nullptr;
    bool m_stop = false;
    char m_pass = '?';
    int m_passNumber = 1;
    std::int64_t m_position = 0;
};

}  // namespace velloran
