#pragma once

#include <string>
#include <string_view>

namespace velloran {

// UTF-8 in the logic, UTF-16 at the Win32 boundary.
//
// A Windows name is UTF-16 in name only: a file system may hold a lone surrogate, which no UTF-8
// text can carry. Such a name is shown with U+FFFD in its place and reported as a name that cannot
// be written in a drive-letter path (the entry fails alone), as a Linux name holding a backslash
// is.

// Throws PlatformError(ERROR_NO_UNICODE_TRANSLATION) when `utf8` is not valid UTF-8.
std::wstring toWide(std::string_view utf8);

// False when `wide` is not valid UTF-16; `utf8` then holds it with U+FFFD for each bad unit.
bool toUtf8(std::wstring_view wide, std::string& utf8);

// As above, for texts the system makes (labels, current folders): never fails.
std::string toUtf8(std::wstring_view wide);

}  // namespace velloran
