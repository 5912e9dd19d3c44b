/*
 * Turns plan text into a Plan one line at a time and answers per-path fault queries from it.
 * parsePlan splits the text on newlines and skips blank and '#' lines. It hands each line to
 * parseLine, which dispatches on the first word, takes numbers off the end of the line and
 * normalises whatever is left as the path. parseLine throws PlanError, and parsePlan rethrows it
 * with the line number added in front.
 */
#include "Plan.h"

#include <charconv>

namespace faultfs {
namespace {

// Newline is not blank, because parsePlan has already split on it; '\r' is blank so that CRLF
// lines trim cleanly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Returns the leading run of non-blank characters and leaves the trimmed remainder in s; "  eio a
// b 0 1" gives "eio" and leaves "a b 0 1".
std::string_view takeFirstWord(std::string_view& s)
{
    s = trim(s);
    std::size_t end = 0;
    while (end < s.size() && !isBlank(s[end]))
        ++end;
    std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

// Numbers are taken from the end so that paths may hold spaces.
std::string_view takeLastWord(std::string_view& s)
{
    s = trim(s);
    std::size_t start = s.size();
    while (start > 0 && !isBlank(s[start - 1]))
        --start;
    std::string_view word = s.substr(start);
    s = trim(s.substr(0, start));
    return word;
}

// For an unsigned target, from_chars rejects a leading '-' and reports result_out_of_range past
// 2^64-1. The end check rejects trailing text: "22MB" stops at 'M'. An empty word (a directive
// missing its number) also lands here.
std::uint64_t toNumber(std::string_view word, std::string_view what)
{
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size())
        throw PlanError("expected " + std::string(what) + ", found '" + std::string(word) + "'");
    return value;
}

int toErrno(std::string_view word)
{
    std::uint64_t value = toNumber(word, "an errno number");
    // 0 is refused because openError and listError use 0 to mean no fault.
    if (value == 0 || value > 4095)
        throw PlanError("errno out of range: " + std::string(word));
    return static_cast<int>(value);
}

void parseLine(std::string_view line, Plan& plan)
{
    std::string_view rest = line;
    std::string_view keyword = takeFirstWord(rest);
    if (keyword == "eio") {
        // END is taken first because words come off the end; "a b 0 511" gives END 511, then START
        // 0, leaving the path "a b".
        std::uint64_t last = toNumber(takeLastWord(rest), "END");
        std::uint64_t first = toNumber(takeLastWord(rest), "START");
        if (first > last)
            throw PlanError("START is after END");
        // Repeated eio lines for one path add ranges, while the map-assigning directives below
        // keep only the last line for a path.
        plan.readErrors[normalisePath(rest)].push_back({first, last});
    } else if (keyword == "openerr") {
        // With only a number, as in "listerr 13", rest is empty and the key becomes "", the root.
        int code = toErrno(takeLastWord(rest));
        plan.openErrors[normalisePath(rest)] = code;
    } else if (keyword == "listerr") {
        int code = toErrno(takeLastWord(rest));
        plan.listErrors[normalisePath(rest)] = code;
    } else if (keyword == "delay") {
        // A bare "delay" gives an empty word here, so the error is "expected milliseconds" rather
        // than the one-number check.
        std::uint64_t ms = toNumber(takeLastWord(rest), "milliseconds");
        if (!rest.empty())
            throw PlanError("delay takes one number");
        plan.readDelay = std::chrono::milliseconds(ms);
    } else if (keyword == "rate") {
        std::uint64_t bytesPerSecond = toNumber(takeLastWord(rest), "bytes per second");
        if (!rest.empty())
            throw PlanError("rate takes one number");
        // 0 would stall every read; leave the line out for no limit.
        if (bytesPerSecond == 0)
            throw PlanError("rate must be at least 1 byte per second");
        plan.readRate = bytesPerSecond;
    } else if (keyword == "slow") {
        std::uint64_t ms = toNumber(takeLastWord(rest), "milliseconds");
        plan.pathDelays[normalisePath(rest)] = std::chrono::milliseconds(ms);
    } else if (keyword == "log") {
        // libfuse changes to "/" when it runs in the background, so a relative path would
        // land somewhere else than the test looks.
        if (!rest.starts_with('/'))
            throw PlanError("log takes an absolute path");
        // The whole trimmed remainder is the path, so it may hold spaces; a later log line
        // replaces an earlier one.
        plan.readLog = std::string(rest);
    } else if (keyword == "cache") {
        // The remainder must match exactly, so "cache keep extra" is rejected.
        if (rest == "keep")
            plan.cache = CacheMode::Keep;
        else if (rest == "direct")
            plan.cache = CacheMode::Direct;
        else
            throw PlanError("cache is 'keep' or 'direct'");
    } else {
        throw PlanError("unknown directive '" + std::string(keyword) + "'");
    }
}

}  // namespace

bool Plan::readFails(const std::string& path, std::uint64_t offset, std::uint64_t size) const
{
    if (size == 0)
        return false;
    auto it = readErrors.find(path);
    if (it == readErrors.end())
        return false;
    // size is at least 1 here, so this cannot underflow. For a read at offset 4000 of 200 bytes,
    // lastByte is 4199, and it overlaps 4096-8191 because 4000 <= 8191 and 4199 >= 4096.
    const std::uint64_t lastByte = offset + size - 1;
    for (const ByteRange& range : it->second) {
        if (offset <= range.last && lastByte >= range.first)
            return true;
    }
    return false;
}

std::chrono::milliseconds Plan::delayFor(const std::string& path) const
{
    const auto it = pathDelays.find(path);
    // The global delay and the per-path delay add up; a path without its own entry gets only
    // readDelay.
    return readDelay + (it == pathDelays.end() ? std::chrono::milliseconds(0) : it->second);
}

int Plan::openError(const std::string& path) const
{
    auto it = openErrors.find(path);
    return it == openErrors.end() ? 0 : it->second;
}

int Plan::listError(const std::string& path) const
{
    auto it = listErrors.find(path);
    return it == listErrors.end() ? 0 : it->second;
}

Plan parsePlan(std::string_view text)
{
    Plan plan;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        // npos makes substr take the rest. Skipped lines are still counted, so reported numbers
        // match the file.
        std::size_t newline = text.find('\n');
        std::string_view line = trim(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Only whole-line comments: '#' is a legal character in file names.
        if (line.empty() || line.front() == '#')
            continue;
        try {
            parseLine(line, plan);
        } catch (const PlanError& e) {
            throw PlanError("plan line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return plan;
}

std::string normalisePath(std::string_view path)
{
    // Strips any mix of leading '/' and "./", so "/./a" becomes "a" and "./" alone becomes "".
    for (;;) {
        if (path.starts_with('/'))
            path.remove_prefix(1);
        else if (path.starts_with("./"))
            path.remove_prefix(2);
        else
            break;
    }
    while (path.ends_with('/'))
        path.remove_suffix(1);
    // Only a bare "." remains to map to the root; "a/." is kept as it is.
    if (path == ".")
        return {};
    return std::string(path);
}

}  // namespace faultfs
