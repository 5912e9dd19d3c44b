/*
 * Turns run data into report text. It provides the reversible escaping and its inverse, a
 * spreadsheet guard for TSV cells, local time stamps, and word names for the model's enums joined
 * with a caller-chosen separator, so one function serves both TSV (space) and JSON (underscore).
 * reportRanges expands a file's map into report rows, splitting read ranges where slow reads lie.
 */
#include "report/ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace velloran {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void appendEscapedByte(std::string& out, unsigned char byte)
{
    // Each escaped byte becomes three characters: "%", the high nibble and the low nibble. For
    // example, '%' itself (0x25) becomes "%25".
    out += '%';
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0x0F];
}

// Length of the valid UTF-8 sequence at `at`, 0 when the byte there does not start one.
std::size_t validSequenceLength(std::string_view text, std::size_t at)
{
    // Indexes are relative to `at`. Index 0 is within the text because the caller keeps at below
    // its size, and higher indexes are read only after the length check below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds apply to the second byte only. The E0, ED, F0 and F4 leads narrow them; for
    // example, E0 80 80 fails because 0x80 is below 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // Leads C0 and C1 could only begin overlong two-byte forms, and 0x80 to 0xBF are continuation
    // bytes. All of these fall to the final else branch and count as invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, so its bytes are escaped one at
    // a time.
    if (at + length > text.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// A character that breaks a line or turns text around for some readers: the C1 controls (U+0085
// ends a line), U+2028 and U+2029, and the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which can make a name display as another.
bool breaksOrTurns(std::string_view sequence)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    // C2 80 to C2 9F encode U+0080 to U+009F, the C1 controls.
    if (sequence.size() == 2)
        return byte(0) == 0xC2 && byte(1) <= 0x9F;
    if (sequence.size() != 3 || byte(0) != 0xE2)
        return false;
    // E2 80 A8 to AE cover U+2028 to U+202E, and E2 81 A6 to A9 cover U+2066 to U+2069.
    return (byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE) ||
           (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
}

// Lower-case digits are accepted too, although appendEscapedByte only writes upper case.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string escapeReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = validSequenceLength(text, at);
        // Covers an invalid lead or stray continuation byte, plus C0 controls, DEL and '%', which
        // are valid one-byte sequences. Only one byte is consumed, so bytes after an invalid lead
        // are judged afresh. For example, "a%b" becomes "a%25b" and a lone 0xFF becomes "%FF".
        if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '%') {
            appendEscapedByte(out, byte);
            at += 1;
        } else if (breaksOrTurns(text.substr(at, length))) {
            for (std::size_t i = 0; i < length; ++i)
                appendEscapedByte(out, static_cast<unsigned char>(text[at + i]));
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string tsvCell(std::string_view text)
{
    std::string cell = escapeReportText(text);
    // The text is escaped first, so a leading control character is already "%XX" and needs no
    // guard. For example, "=SUM(A1)" becomes "'=SUM(A1)".
    if (cell.empty() || std::string_view("=+-@'").find(cell.front()) == std::string_view::npos)
        return cell;
    // A leading '-' is skipped before checking for digits. "-12" stays as it is, while "-1x" and a
    // lone "-" (size 1, not above 1) get the quote.
    const std::size_t digits = cell.front() == '-' ? 1 : 0;
    const bool number =
        cell.size() > digits && cell.find_first_not_of("0123456789", digits) == std::string::npos;
    return number ? cell : "'" + cell;
}

std::string unescapeReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The test at + 2 < size makes sure both hex digits exist, so a "%" near the end is copied
        // as it is. For example, "%25" gives back '%'.
        if (text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 &&
            hexValue(text[at + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string reportTime(std::chrono::system_clock::time_point time)
{
    // A default-constructed time point is treated as "not set" and gives an empty string.
    if (time == std::chrono::system_clock::time_point{})
        return {};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[40];
#ifdef _WIN32
    localtime_s(&local, &seconds);
    // Windows' %z gives the zone's name, not its offset: work the offset out.
    std::tm asUtc = local;
    // _mkgmtime reads the local fields as if they were UTC, so the difference from the real
    // seconds is the zone's offset. At +09:00, local 11:30 taken as UTC lies 32400 s later, giving
    // 540 minutes and "+0900".
    const long offset = static_cast<long>(_mkgmtime(&asUtc) - seconds);
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    length +=
        static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, "%c%02ld%02ld",
                                               offset < 0 ? '-' : '+', minutes / 60, minutes % 60));
#else
    localtime_r(&seconds, &local);
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
#endif
    std::string result(text, length);
    // "+0900" -> "+09:00", the form ISO 8601 readers take most widely.
    if (result.size() >= 5)
        result.insert(result.size() - 2, ":");
    return result;
}

std::string resultName(FileResult result, char separator)
{
    const std::string gap(1, separator);
    switch (result) {
    case FileResult::NotReached: return "not" + gap + "reached";
    case FileResult::Ok: return "ok";
    case FileResult::OpenError: return "open" + gap + "error";
    case FileResult::ReadError: return "read" + gap + "error";
    case FileResult::OtherError: return "other" + gap + "error";
    case FileResult::ChecksumMismatch: return "checksum" + gap + "mismatch";
    case FileResult::SizeChanged: return "size" + gap + "changed";
    }
    // Reached only for a value outside the listed enumerators, which gives an empty name; the
    // other name functions end the same way.
    return {};
}

std::string stateName(FileState state, char separator)
{
    switch (state) {
    case FileState::Ok: return "ok";
    case FileState::Partial: return "partial";
    case FileState::Failed: return "failed";
    case FileState::NotReached: return std::string("not") + separator + "reached";
    case FileState::Mismatch: return std::string("checksum") + separator + "mismatch";
    }
    return {};
}

std::string rescueStateName(RescueState state, char separator)
{
    switch (state) {
    case RescueState::None: return {};
    case RescueState::Copied: return "copied";
    case RescueState::Partial: return "partial";
    case RescueState::NotCopied: return std::string("not") + separator + "copied";
    }
    return {};
}

std::vector<ReportRange> reportRanges(const FileRecord& file, char separator)
{
    std::vector<ReportRange> ranges;
    if (!file.map)
        return ranges;
    const std::string gap(1, separator);
    // Ranges of zero length are dropped, so a slow range that starts or ends exactly on a read
    // range's edge adds no empty row.
    const auto add = [&](std::int64_t offset, std::int64_t length, const std::string& status) {
        if (length > 0)
            ranges.push_back({offset, length, status});
    };
    // An empty file: the map's one empty range.
    if (file.map->ranges.size() == 1 && file.map->ranges[0].size == 0)
        return {{0, 0, "read"}};
    // Non-read statuses give one row each. Only read ranges fall through to be split by the slow
    // ranges.
    for (const MappedRange& range : file.map->ranges) {
        switch (range.status) {
        case RangeStatus::Untried: add(range.pos, range.size, "untried"); continue;
        case RangeStatus::NotTrimmed: add(range.pos, range.size, "not" + gap + "trimmed"); continue;
        case RangeStatus::NotScraped: add(range.pos, range.size, "not" + gap + "scraped"); continue;
        case RangeStatus::Unreadable: add(range.pos, range.size, "unreadable"); continue;
        case RangeStatus::Read: break;
        }
        // The slow ranges lie in order and within reads that succeeded.
        std::int64_t at = range.pos;
        const std::int64_t end = range.pos + range.size;
        // For example, a read range with pos 0 and size 10000 and a slow range 4096..6143 give
        // from 4096 and to 6144. That yields rows read 0+4096 and read slow 4096+2048, after which
        // at moves to 6144. A slow range outside the read range gives from >= to and is skipped.
        for (const SlowRange& slow : file.slowRanges) {
            const std::int64_t from = std::max(slow.firstByte, at);
            const std::int64_t to = std::min(slow.lastByte + 1, end);
            if (from >= to)
                continue;
            add(at, from - at, "read");
            add(from, to - from, "read" + gap + "slow");
            at = to;
        }
        // Whatever follows the last slow range up to the range's end is plain read, for example
        // 6144+3856 in the case above.
        add(at, end - at, "read");
    }
    return ranges;
}

std::string endName(RunEnd end, char separator)
{
    const std::string gap(1, separator);
    switch (end) {
    case RunEnd::Running: return "running";
    case RunEnd::Normal: return "normal";
    case RunEnd::Errors: return "errors";
    case RunEnd::OtherErrors: return "other" + gap + "errors";
    case RunEnd::SkippedEntries: return "skipped" + gap + "entries";
    case RunEnd::LimitReached: return "limit" + gap + "reached";
    case RunEnd::Aborted: return "aborted";
    case RunEnd::TimeLimit: return "time" + gap + "limit";
    case RunEnd::Cancelled: return "cancelled";
    }
    return {};
}

std::string limitName(ListingLimit limit)
{
    switch (limit) {
    case ListingLimit::None: return "none";
    case ListingLimit::Files: return "files";
    case ListingLimit::Folders: return "folders";
    }
    return {};
}

const std::string& pathOf(const FileRecord& file)
{
    // A static empty string, so the returned reference stays valid after the call.
    static const std::string none;
    return file.file.path ? *file.file.path : none;
}

std::string verificationName(Verification verification, char separator)
{
    const std::string gap(1, separator);
    switch (verification) {
    case Verification::NotListed: return "not" + gap + "listed";
    case Verification::Matches: return "matches";
    case Verification::Mismatch: return "mismatch";
    case Verification::NotVerifiable: return "not" + gap + "verifiable";
    }
    return {};
}

}  // namespace velloran

namespace velloran {

std::string secondsText(double seconds)
{
    char text[32];
    // Rounds first and then prints three decimals, for example 1.2504 gives 1.25 and prints as
    // "1.250".
    std::snprintf(text, sizeof text, "%.3f", roundedSeconds(seconds));
    return text;
}

// Rounds to the nearest millisecond: 1.2504 becomes 1250.4, then 1250, then 1.25.
double roundedSeconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace velloran
