/*
 * Turns a RangeMap into the text of a ddrescue mapfile and reads such text back. formatMapFile
 * writes comment lines, the status line and one line per range, with positions and sizes in hex.
 * parseMapFile splits each line into fields with fieldsOf and checks each field with number and
 * the status sets. It takes the first line that has fields as the status line and every later one
 * as a range. It refuses the whole text at the first line that does not fit.
 */
#include "model/RangeMap.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace velloran {

namespace {

// '\r' counts as space, so a line ending in CRLF leaves no '\r' on its last field.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The fields of a line, a comment cut off.
std::vector<std::string> fieldsOf(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at]))
            ++at;
        // Only a '#' at a field's start ends the line: in "a#b" the '#' stays part of the field.
        if (at == line.size() || line[at] == '#')
            break;
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at]))
            ++at;
        fields.emplace_back(line.substr(start, at - start));
    }
    return fields;
}

// A number in C literal syntax, as strtoll reads it with base 0; nothing for anything else.
std::optional<std::int64_t> number(const std::string& field)
{
    // strtoll would take a sign, and nothing in a map is signed: "-1" and "+5" are refused here.
    if (field.empty() || field[0] == '-' || field[0] == '+')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(field.c_str(), &end, 0);
    // errno is ERANGE past long long's range; an end short of the field means text after the
    // number, as in "12k", or "09", where octal stops at '9'.
    if (errno != 0 || end != field.c_str() + field.size())
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool isRangeStatus(const std::string& field)
{
    return field.size() == 1 && std::string_view("?*/-+").find(field[0]) != std::string_view::npos;
}

bool isPassStatus(const std::string& field)
{
    // The status line takes two letters that a range line does not, 'F' and 'G'.
    return field.size() == 1 &&
           std::string_view("?*/-FG+").find(field[0]) != std::string_view::npos;
}

std::string hex(std::int64_t value)
{
    char text[32];
    // At least eight hex digits, so 4096 gives "0x00001000"; the unsigned cast matches PRIX64's
    // type.
    std::snprintf(text, sizeof text, "0x%08" PRIX64, static_cast<std::uint64_t>(value));
    return text;
}

}  // namespace

std::string formatMapFile(const RangeMap& map, const std::vector<std::string>& comments)
{
    std::string text;
    // Taken by copy, so replacing characters leaves the caller's strings as they were.
    for (std::string comment : comments) {
        // A name from the disc may hold a line break: it must not end the comment.
        for (char& c : comment)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        text += "# " + comment + "\n";
    }
    // The header lines are comments that parseMapFile passes over.
    text += "# current_pos  current_status  current_pass\n";
    text += hex(map.currentPos) + "     " + map.currentStatus + "               " +
            std::to_string(map.currentPass) + "\n";
    text += "#      pos        size  status\n";
    for (const MappedRange& range : map.ranges)
        text +=
            hex(range.pos) + "  " + hex(range.size) + "  " + static_cast<char>(range.status) + "\n";
    return text;
}

std::optional<RangeMap> parseMapFile(std::string_view text)
{
    RangeMap map;
    bool statusRead = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may have no break: npos becomes the text's end, and at = end + 1 then ends
        // the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string> fields = fieldsOf(text.substr(at, end - at));
        at = end + 1;
        if (fields.empty())
            continue;
        // The first line with fields is the status line; any later line is a range.
        if (!statusRead) {
            if (fields.size() < 2 || fields.size() > 3 || !isPassStatus(fields[1]))
                return std::nullopt;
            const std::optional<std::int64_t> pos = number(fields[0]);
            if (!pos)
                return std::nullopt;
            map.currentPos = *pos;
            map.currentStatus = fields[1][0];
            if (fields.size() == 3) {
                const std::optional<std::int64_t> pass = number(fields[2]);
                // A pass of 0 fails the check for less than 1. A pass like "01" is refused by its
                // leading '0', which strtoll would read as octal.
                if (!pass || *pass < 1 || fields[2][0] == '0')
                    return std::nullopt;
                map.currentPass = static_cast<int>(*pass);
            }
            statusRead = true;
            continue;
        }
        if (fields.size() != 3 || !isRangeStatus(fields[2]))
            return std::nullopt;
        const std::optional<std::int64_t> pos = number(fields[0]);
        const std::optional<std::int64_t> size = number(fields[1]);
        if (!pos || !size)
            return std::nullopt;
        const bool first = map.ranges.empty();
        // Each range starts where the last one ended: a range at 0x0 of size 0x800 must be
        // followed by one at 0x800.
        if (!first && map.ranges.back().pos + map.ranges.back().size != *pos)
            return std::nullopt;
        // Only a first range at 0 may be empty, which is the map of an empty file.
        if (*size == 0 && !(first && *pos == 0))
            return std::nullopt;
        map.ranges.push_back({*pos, *size, static_cast<RangeStatus>(fields[2][0])});
    }
    // A text of comments and blank lines alone is not a map.
    if (!statusRead)
        return std::nullopt;
    return map;
}

}  // namespace velloran
