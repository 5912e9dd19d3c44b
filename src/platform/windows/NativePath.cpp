/*
 * Checks a drive-letter path and turns it into a "\\?\" Win32 path. The constructor requires a
 * letter root, drops one trailing "\", and checks each name between separators with `plainName`;
 * only then does it build the prefixed wide path. `completedPath` is separate and completes a
 * typed path through the system.
 */
#include "platform/windows/NativePath.h"

#include <windows.h>

#include "platform/PlatformError.h"
#include "platform/windows/WideText.h"

namespace velloran {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void badPath(std::string_view drivePath)
{
    throw PlatformError(ERROR_BAD_PATHNAME, "not a drive path: " + std::string(drivePath));
}

bool plainName(std::string_view name)
{
    // The separator list is given an explicit length of 3 so that it includes the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

}  // namespace

bool NativePath::isRootPath(std::string_view drivePath)
{
    const char l = drivePath.empty() ? '\0' : upper(drivePath[0]);
    return drivePath.size() == 3 && l >= 'A' && l <= 'Z' && drivePath[1] == ':' &&
           drivePath[2] == '\\';
}

NativePath::NativePath(std::string_view drivePath)
{
    // Anything shorter than "X:\" or not starting with a letter root is rejected before the names
    // are read.
    if (drivePath.size() < 3 || !isRootPath(drivePath.substr(0, 3)))
        badPath(drivePath);
    std::string_view rest = drivePath.substr(3);
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    m_isRoot = rest.empty();
    // Each name between separators is checked. "E:\A\\B" contains an empty name and is rejected.
    // For "e:\docs\" the only name is "docs", and the path becomes "\\?\E:\docs".
    for (std::string_view names = rest; !m_isRoot;) {
        const std::size_t sep = names.find('\\');
        if (!plainName(names.substr(0, sep)))
            badPath(drivePath);
        if (sep == std::string_view::npos)
            break;
        names.remove_prefix(sep + 1);
    }
    m_letter = static_cast<wchar_t>(upper(drivePath[0]));
    m_path = L"\\\\?\\" + root();
    m_path += toWide(rest);
}

std::wstring NativePath::child(std::wstring_view name) const
{
    std::wstring path = m_path;
    // A root already ends with "\", so no second separator is added.
    if (path.back() != L'\\')
        path += L'\\';
    path += name;
    return path;
}

std::wstring completedPath(const std::wstring& typed)
{
    std::wstring full(MAX_PATH, L'\0');
    // `GetFullPathNameW` returns the length without the NUL when the buffer is large enough, or
    // the size it needs, NUL included, when it is not. The buffer is therefore grown to that size
    // and the call repeated; 0 means failure and gives "".
    for (;;) {
        const DWORD length = ::GetFullPathNameW(typed.c_str(), static_cast<DWORD>(full.size()),
                                                full.data(), nullptr);
        if (length == 0)
            return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.assign(length, L'\0');
    }
}

}  // namespace velloran
