#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/RunRecord.h"

namespace velloran {

// A text as a report writes it: valid UTF-8 with no control character, reversibly. Every byte
// that is not part of valid UTF-8, every control character and "%" itself become "%XX" (two
// upper-case hex digits of the byte), as in a URI; everything else, backslashes included, stays as
// it is, so a path reads as the window shows it.
std::string escapeReportText(std::string_view text);

// The exact bytes back from an escaped text; a "%" not followed by two hex digits stays as it is.
std::string unescapeReportText(std::string_view text);

// ISO 8601 in local time with its offset, "2026-12-13T11:30:05+09:00"; "" for a time not set.
std::string reportTime(std::chrono::system_clock::time_point time);

// "ok", "open error", ... with the given separator between words ("_" for JSON).
std::string resultName(FileResult result, char separator);
std::string endName(RunEnd end);

}  // namespace velloran
