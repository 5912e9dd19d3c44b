/*
 * Runs the rescue passes over one state per sector. `run` stores the read and stop callbacks and
 * calls copying, trimmingAndScraping and retrying in turn, each ending the run once a stop is
 * latched. Every read goes through readSectors, which marks the sectors read, notes slow ones and
 * latches `m_stop`. `startFrom` must come before `run` so that sectors already read are skipped.
 * `map` folds the states back into ranges, with the pass, pass number and position where reading
 * stood.
 */
#include "check/MapReader.h"

#include <algorithm>

namespace velloran {

namespace {
// In bytes; copying divides it by Sector, so at most 2,048 sectors.
constexpr std::int64_t MaxSkipBytes = std::int64_t{4} << 20;
}  // namespace

MapReader::MapReader(std::int64_t size, std::int32_t blockSize, int retries)
    : m_size(size),
      m_readSectors(std::max<std::int64_t>(1, (std::int64_t{blockSize} + Sector - 1) / Sector)),
      m_retries(retries),
      m_states(static_cast<std::size_t>((size + Sector - 1) / Sector), State::Untried)
{}

void MapReader::startFrom(const RangeMap& earlier)
{
    for (const MappedRange& range : earlier.ranges) {
        // Only read ranges starting on a sector boundary count; the sectors of any other status
        // stay Untried.
        if (range.status != RangeStatus::Read || range.pos % Sector != 0)
            continue;
        const std::int64_t first = range.pos / Sector;
        // A range ends on a sector's end, or at the file's end.
        const std::int64_t end = std::min(range.pos + range.size, m_size);
        // A range ending inside a sector before the file's end drops that sector: pos 0, size
        // 3,000 marks only sector 0, while pos 2,048, size 2,952 of a 5,000-byte file marks
        // sectors 1 and 2.
        const std::int64_t last = end == m_size ? sectorCount() : end / Sector;
        if (first < last && last <= sectorCount())
            mark(first, last - first, State::Read);
    }
}

std::int32_t MapReader::bytesOf(std::int64_t first, std::int64_t count) const
{
    // Clips the last sector to the file: in a 5,000-byte file, bytesOf(2, 1) is 904.
    return static_cast<std::int32_t>(std::min(startOf(first + count), m_size) - startOf(first));
}

void MapReader::mark(std::int64_t first, std::int64_t count, State state)
{
    // Unchecked: callers keep first + count within sectorCount().
    std::fill_n(m_states.begin() + first, count, state);
}

void MapReader::noteSlow(std::int64_t first, std::int64_t count)
{
    const std::int64_t pos = startOf(first);
    const auto size = static_cast<std::int64_t>(bytesOf(first, count));
    // A slow read that starts where the previous slow range ends extends that range.
    if (!m_slow.empty() && m_slow.back().pos + m_slow.back().size == pos)
        m_slow.back().size += size;
    else
        m_slow.push_back({pos, size, RangeStatus::Read});
}

bool MapReader::readSectors(std::int64_t first, std::int64_t count)
{
    // Once latched, every later call returns false without reading.
    if (m_stop || (*m_stopped)()) {
        m_stop = true;
        return false;
    }
    // Set before the read, so a stopped map shows the read that was under way.
    m_position = startOf(first);
    const Outcome outcome = (*m_read)(startOf(first), bytesOf(first, count));
    if (outcome == Outcome::Stopped)
        m_stop = true;
    if (outcome == Outcome::Bad || outcome == Outcome::Stopped)
        return false;
    mark(first, count, State::Read);
    if (outcome == Outcome::Slow)
        noteSlow(first, count);
    return true;
}

void MapReader::run(const ReadAt& read, const Stopped& stopped)
{
    m_read = &read;
    m_stopped = &stopped;
    m_stop = false;
    copying();
    if (!m_stop)
        trimmingAndScraping();
    if (!m_stop)
        retrying();
    if (!m_stop) {
        m_pass = '+';
        m_position = m_size;
    }
}

void MapReader::copying()
{
    m_pass = '?';
    m_passNumber = 1;
    // A 1 GB file caps the skip at 2,048 sectors; a 100 KB file gets 0 here, so the cap is one
    // read.
    const std::int64_t cap = std::max(m_readSectors, std::min(m_size / 100, MaxSkipBytes) / Sector);
    std::int64_t skip = m_readSectors;
    std::int64_t sector = 0;
    while (sector < sectorCount()) {
        if (m_states[static_cast<std::size_t>(sector)] != State::Untried) {
            ++sector;
            continue;
        }
        // One read of untried sectors, never past the file's end or into another's status.
        std::int64_t count = 1;
        while (count < m_readSectors && sector + count < sectorCount() &&
               m_states[static_cast<std::size_t>(sector + count)] == State::Untried)
            ++count;
        if (readSectors(sector, count)) {
            skip = m_readSectors;
            sector += count;
            continue;
        }
        if (m_stop)
            return;
        mark(sector, count, State::NotTrimmed);
        // The sectors jumped over stay Untried for trimming. With 16 sectors per read, the skips
        // go 16, 32, 64 and so on up to the cap.
        sector += std::max(skip, count);
        skip = std::min(skip * 2, cap);
    }
}

void MapReader::trimmingAndScraping()
{
    const auto state = [&](std::int64_t s) { return m_states[static_cast<std::size_t>(s)]; };
    const auto failed = [&](std::int64_t s) {
        // Untried counts as failed: those are the sectors copying skipped.
        return state(s) == State::NotTrimmed || state(s) == State::Untried;
    };
    // Each failed area: its not-yet-trimmed reads and the untried sectors skipped after them.
    m_pass = '*';
    for (std::int64_t first = 0; first < sectorCount() && !m_stop;) {
        if (!failed(first)) {
            ++first;
            continue;
        }
        std::int64_t end = first;
        while (end < sectorCount() && failed(end))
            ++end;
        std::int64_t low = first;
        while (low < end && readSectors(low, 1))
            ++low;
        if (m_stop)
            return;
        if (low < end)
            mark(low, 1, State::Unreadable);
        std::int64_t high = end;
        // Stops above `low` so the sector that failed forwards is not read again.
        while (high - 1 > low && readSectors(high - 1, 1))
            --high;
        if (m_stop)
            return;
        if (high - 1 > low)
            mark(high - 1, 1, State::Unreadable);
        // Area 10 to 19 failing at 12 forwards and at 17 backwards leaves 13 to 16 for scraping.
        if (low + 1 < high - 1)
            mark(low + 1, high - 1 - (low + 1), State::NotScraped);
        first = end;
    }
    m_pass = '/';
    for (std::int64_t s = 0; s < sectorCount(); ++s) {
        if (state(s) != State::NotScraped)
            continue;
        if (!readSectors(s, 1)) {
            if (m_stop)
                return;
            mark(s, 1, State::Unreadable);
        }
    }
}

void MapReader::retrying()
{
    m_pass = '-';
    for (int pass = 1; pass <= m_retries; ++pass) {
        m_passNumber = pass;
        for (std::int64_t s = 0; s < sectorCount(); ++s) {
            // A failed retry leaves the sector Unreadable; only a stop ends the passes early.
            if (m_states[static_cast<std::size_t>(s)] == State::Unreadable && !readSectors(s, 1) &&
                m_stop)
                return;
        }
    }
}

bool MapReader::complete() const
{
    return std::all_of(m_states.begin(), m_states.end(), [](State s) { return s == State::Read; });
}

RangeMap MapReader::map() const
{
    RangeMap map{m_position, m_pass, m_passNumber, {}};
    const auto statusOf = [](State s) {
        switch (s) {
        case State::Untried: return RangeStatus::Untried;
        case State::NotTrimmed: return RangeStatus::NotTrimmed;
        case State::NotScraped: return RangeStatus::NotScraped;
        case State::Unreadable: return RangeStatus::Unreadable;
        case State::Read: return RangeStatus::Read;
        }
        return RangeStatus::Untried;
    };
    // A zero-byte file maps to one empty read range.
    if (m_states.empty()) {
        map.ranges.push_back({0, 0, RangeStatus::Read});
        return map;
    }
    for (std::int64_t s = 0; s < sectorCount(); ++s) {
        const RangeStatus status = statusOf(m_states[static_cast<std::size_t>(s)]);
        const auto size = static_cast<std::int64_t>(bytesOf(s, 1));
        // Neighbouring sectors of equal status merge into one range.
        if (!map.ranges.empty() && map.ranges.back().status == status)
            map.ranges.back().size += size;
        else
            map.ranges.push_back({startOf(s), size, status});
    }
    return map;
}

}  // namespace velloran
