/*
 * Serves sector reads through a memory of good and failed sectors. Each read is logged as a run
 * for takeAsked, and a failed sector's errno is kept so a later read returns it without touching
 * the source. Good sectors are all kept, or only the 64 most recent once keepAll is off.
 */
#include "platform/disc/SectorCache.h"

#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace velloran {

void appendRun(std::vector<DiscExtent>& runs, std::int64_t first, std::int64_t sectors)
{
    if (sectors <= 0)
        return;
    // Runs join only forward: {10,2} then 12 gives {10,3}, while 11 starts a separate run.
    if (!runs.empty() && runs.back().firstSector + runs.back().sectors == first)
        runs.back().sectors += sectors;
    else
        runs.push_back({first, sectors});
}

int SectorCache::read(std::int64_t lba, unsigned char* buffer) noexcept
{
    try {
        // Logged before the lookups, so cached and failed sectors also show in takeAsked.
        appendRun(m_asked, lba, 1);
        if (const auto bad = m_bad.find(lba); bad != m_bad.end())
            return bad->second;
        if (const auto good = m_good.find(lba); good != m_good.end()) {
            std::memcpy(buffer, good->second.data(), good->second.size());
            return 0;
        }
        // Past the end is no damage: a file too short to hold a volume is no volume.
        if (lba < 0 || lba >= m_source.sectorCount())
            return ENXIO;
        int error = EIO;
        auto& block = m_good[lba];
        try {
            m_source.readSectors(lba, 1, reinterpret_cast<char*>(block.data()));
            std::memcpy(buffer, block.data(), block.size());
            m_goodOrder.push_back(lba);
            // Eviction goes by order of first read, not last use.
            while (!m_keepAll && m_goodOrder.size() > RecentSectors) {
                m_good.erase(m_goodOrder.front());
                m_goodOrder.pop_front();
            }
            return 0;
        } catch (const PlatformError& e) {
            if (e.code() != 0)
                error = e.code();
        } catch (const std::exception&) {
            // Not the medium's answer, but nothing was read either.
        }
        // Drops the slot made for this read so a failed sector is never served as good.
        m_good.erase(lba);
        m_bad.emplace(lba, error);
        if (m_firstError == 0)
            m_firstError = error;
        return error;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::exception&) {
        return EIO;
    }
}

int SectorCache::errorOf(std::int64_t lba) const
{
    const auto bad = m_bad.find(lba);
    return bad == m_bad.end() ? 0 : bad->second;
}

int SectorCache::failureAmong(const std::vector<DiscExtent>& asked) const
{
    // Searched from the end, so the last failing sector asked for wins.
    for (auto run = asked.rbegin(); run != asked.rend(); ++run)
        for (std::int64_t sector = run->firstSector + run->sectors - 1; sector >= run->firstSector;
             --sector)
            if (const int error = errorOf(sector); error != 0)
                return error;
    return 0;
}

std::vector<DiscExtent> SectorCache::failedSectors() const
{
    std::vector<DiscExtent> runs;
    // m_bad is ordered, so adjacent failures join into one run.
    for (const auto& [lba, error] : m_bad)
        appendRun(runs, lba, 1);
    return runs;
}

std::vector<DiscExtent> SectorCache::takeAsked() { return std::exchange(m_asked, {}); }

}  // namespace velloran
