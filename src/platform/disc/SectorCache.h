#pragma once

#include "platform/disc/DiscVolume.h"
#include "platform/disc/SectorSource.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace velloran {

// The sectors a parse has asked for, each read from the source at most once: a parser that
// walks the file system twice meets a bad sector's error again without the drive retrying it.
// Only the file system's own sectors pass through here, so keeping them is cheap.
class SectorCache {
public:
    explicit SectorCache(SectorSource& source) : m_source(source) {}

    // Whether every sector read is kept, for a parser that reads them again; else only the
    // last few are (a bad sector's error is always kept).
    void keepAll(bool keep) { m_keepAll = keep; }

    // Copies sector `lba` into `buffer` (2,048 bytes); returns 0, or the errno of the read.
    // Never throws.
    int read(std::int64_t lba, unsigned char* buffer) noexcept;

    // The errno sector `lba` failed with, 0 when it was read or never asked for.
    int errorOf(std::int64_t lba) const;

    // The errno of the last sector among `asked` that failed, 0 when none did.
    int failureAmong(const std::vector<DiscExtent>& asked) const;

    // The sectors that could not be read so far, as runs in order.
    std::vector<DiscExtent> failedSectors() const;

    // The first errno any read gave, 0 when none failed.
    int firstError() const { return m_firstError; }

    // Sectors asked for (read or cached) since the last call, as runs in the order asked.
    std::vector<DiscExtent> takeAsked();

    std::int64_t sectorCount() const { return m_source.sectorCount(); }

private:
    static constexpr std::size_t RecentSectors = 64;

    SectorSource& m_source;
    std::map<std::int64_t, std::array<unsigned char, DiscSectorSize>> m_good;
    std::deque<std::int64_t> m_goodOrder;
    std::map<std::int64_t, int> m_bad;
    bool m_keepAll = true;
    std::vector<DiscExtent> m_asked;
    int m_firstError = 0;
};

// Adds `sectors` sectors from `first` to `runs`, joining the last run where it continues it.
void appendRun(std::vector<DiscExtent>& runs, std::int64_t first, std::int64_t sectors);

}  // namespace velloran
