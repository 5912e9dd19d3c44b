#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "model/RunRecord.h"

namespace velloran {

// A text as a report writes it: valid UTF-8 with no control character, reversibly. Every byte
// that is not part of valid UTF-8, every control character (C0, DEL and C1), the line and
// paragraph separators, the bidirectional controls (U+202A to U+202E, U+2066 to U+2069) and "%"
// itself become "%XX" per byte (two upper-case hex digits), as in a URI; everything else,
// backslashes included, stays as it is, so a path reads as the window shows it.
std::string escapeReportText(std::string_view text);

// A TSV cell as escapeReportText writes it, made safe for spreadsheets the way their own exports
// do: a cell that would start with "=", "+", "-" or "@" (a formula), or with "'" itself, gets a
// leading "'", which spreadsheets take as "text follows" and do not show. A plain number (digits,
// perhaps after a "-") stays as it is. Paths start with their drive letter and never need it.
std::string tsvCell(std::string_view text);

// The exact bytes back from an escaped text; a "%" not followed by two hex digits stays as it is.
std::string unescapeReportText(std::string_view text);

// ISO 8601 in local time with its offset, "2026-12-13T11:30:05+09:00"; "" for a time not set.
std::string reportTime(std::chrono::system_clock::time_point time);

// "ok", "open error", ... with the given separator between words ("_" for JSON).
std::string resultName(FileResult result, char separator);
std::string endName(RunEnd end, char separator);
// "none", "files" or "folders".
std::string limitName(ListingLimit limit);
// A listed file's path as the window shows it; "" when it has none.
const std::string& pathOf(const FileRecord& file);

// Seconds to the millisecond, which is all a read's timing tells: "1.250" in TSV, 1.25 in JSON.
std::string secondsText(double seconds);
double roundedSeconds(double seconds);
// "matches", "mismatch", "not verifiable", "not listed", with the given separator between words.
std::string verificationName(Verification verification, char separator);

// "ok", "partial", "failed", "not reached".
std::string stateName(FileState state, char separator);
// "copied", "partial", "not copied", "" for none.
std::string rescueStateName(RescueState state, char separator);

// A map-mode range as a report gives it: the map's statuses, with what read slowly set apart.
struct ReportRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::string
        status;  // "read", "read slow", "unreadable", "not trimmed", "not scraped", "untried"
};
// The file's map in order, each read range split where the file's slow ranges lie; nothing
// without a map.
std::vector<ReportRange> reportRanges(const FileRecord& file, char separator);

}  // namespace velloran
