#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// What reading a range of a file found, as GNU ddrescue's mapfile marks it: the file's offsets
// are the map's positions, so ddrescue can resume that one file and ddrescuelog reads its map.
enum class RangeStatus : char {
    Untried = '?',
    NotTrimmed = '*',
    NotScraped = '/',
    Unreadable = '-',
    Read = '+',
};

struct MappedRange {
    std::int64_t pos = 0;
    std::int64_t size = 0;
    RangeStatus status = RangeStatus::Untried;
    friend bool operator==(const MappedRange&, const MappedRange&) = default;
};

// Where the reading of a file stood, as ddrescue's status line says it: the position it was at,
// the pass it was in ('?' copying, '*' trimming, '/' scraping, '-' retrying, '+' finished) and
// the pass number, from 1.
struct RangeMap {
    std::int64_t currentPos = 0;
    char currentStatus = '+';
    int currentPass = 1;
    // Contiguous, in order, each of size > 0 (one empty range at 0 for an empty file).
    std::vector<MappedRange> ranges;
    friend bool operator==(const RangeMap&, const RangeMap&) = default;
};

// The mapfile: comment lines (each of `comments` after "# ", its control characters as "?"), the
// status line, the ranges, in ddrescue's own layout (hex positions and sizes).
std::string formatMapFile(const RangeMap& map, const std::vector<std::string>& comments);

// Reads a mapfile as ddrescue writes and reads them: "#" comments (at a line's start or after
// white space), a status line with or without its pass, then ranges whose numbers may be decimal,
// hex (0x) or octal (leading 0). Nothing for a text that is not a map, or whose ranges are not
// contiguous.
std::optional<RangeMap> parseMapFile(std::string_view text);

}  // namespace velloran
