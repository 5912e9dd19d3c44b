#pragma once

#include <string>
#include <string_view>

namespace velloran {

// Drive-letter paths of the logic ("E:\DOCS\A.TXT", a folder ending with "\") as Win32 paths.
//
// They are given the "\\?\" prefix, so that Windows takes every name literally: no MAX_PATH
// limit, a trailing dot or space is kept, and "CON" or "NUL" in a folder is a file there rather
// than a device. In exchange the path is checked here: every name must be non-empty, not "." or
// "..", and hold no "/", ":" (a stream) or NUL. Throws PlatformError(ERROR_BAD_PATHNAME) for a
// path not of that form, ERROR_NO_UNICODE_TRANSLATION for one that is not UTF-8.
class NativePath {
public:
    explicit NativePath(std::string_view drivePath);

    // "\\?\E:\DOCS\A.TXT"; a folder without its trailing "\", but a root keeps it ("\\?\E:\").
    const std::wstring& path() const { return m_path; }
    // `path()` plus "\" and `name` (or the wildcard "*"), for a root "\\?\E:\name".
    std::wstring child(std::wstring_view name) const;
    // "E:\", for the volume calls that want a root rather than a path.
    std::wstring root() const { return {m_letter, L':', L'\\'}; }
    char letter() const { return static_cast<char>(m_letter); }
    bool isRoot() const { return m_isRoot; }

    // "X:\" exactly, X a letter.
    static bool isRootPath(std::string_view drivePath);

private:
    std::wstring m_path;
    wchar_t m_letter = L'C';
    bool m_isRoot = false;
};

// A path the user typed ("save", "..\x", "D:report.tsv") as the system completes it from the
// current folders ("C:\work\save"); "" when it cannot, GetLastError() telling why.
std::wstring completedPath(const std::wstring& typed);

}  // namespace velloran
