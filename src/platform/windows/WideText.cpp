/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls, each way in two passes: one call with no
 * buffer asks for the size, then a second fills a string of that size. toWide throws on bad input,
 * while toUtf8 first converts strictly and, if that fails, converts again with replacement so the
 * caller still gets text.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

#include <climits>

#include "platform/PlatformError.h"

namespace velloran {

namespace {

// Win32 takes lengths as int, so a text over INT_MAX units throws rather than wrapping to a
// negative length.
int checkedLength(std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw PlatformError(ERROR_BUFFER_OVERFLOW, "text too long");
    return static_cast<int>(size);
}

bool convert(std::wstring_view wide, std::string& utf8, DWORD flags)
{
    // Cleared first so that an empty input gives an empty output and an early false leaves no
    // stale text.
    utf8.clear();
    if (wide.empty())
        return true;
    const int length = checkedLength(wide.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    utf8.resize(static_cast<std::size_t>(size));
    return ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, utf8.data(), size, nullptr,
                                 nullptr) == size;
}

}  // namespace

std::wstring toWide(std::string_view utf8)
{
    std::wstring wide;
    if (utf8.empty())
        return wide;
    const int length = checkedLength(utf8.size());
    const int size =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (size > 0) {
        wide.resize(static_cast<std::size_t>(size));
        if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                                  size) == size)
            return wide;
    }
    throw PlatformError(ERROR_NO_UNICODE_TRANSLATION,
                        "not UTF-8: " + std::string(utf8.substr(0, 200)));
}

bool toUtf8(std::wstring_view wide, std::string& utf8)
{
    // WC_ERR_INVALID_CHARS makes a lone surrogate fail the conversion; the second pass, without
    // it, puts U+FFFD in its place.
    if (convert(wide, utf8, WC_ERR_INVALID_CHARS))
        return true;
    convert(wide, utf8, 0);
    return false;
}

std::string toUtf8(std::wstring_view wide)
{
    std::string utf8;
    toUtf8(wide, utf8);
    return utf8;
}

}  // namespace velloran
