#pragma once

#include <cstdint>
#include <string>

namespace velloran {

// The number with thousands commas; "0" for zero.
std::string withThousandsSeparators(std::int64_t number);

// The folder part of a path, up to and including its last backslash; "" when there is none.
std::string folderOf(const std::string& path);

// The part of a path after its last backslash; "" when it ends with one. A text without a
// backslash is returned whole.
std::string fileNameOf(const std::string& strFileName);

// The text without the blanks (spaces, tabs, line breaks) at either end.
std::string withoutSurroundingBlanks(const std::string& text);

}  // namespace velloran
