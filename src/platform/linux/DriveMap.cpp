/*
 * Translates between drive-letter paths and Linux paths through a fixed array of optional bindings
 * for D: to Z:. update matches each incoming drive to a slot by its binding, falling back to its
 * name, so a letter stays with its drive across calls. m_given remembers every letter ever handed
 * out, so new drives prefer fresh letters. rootOf, built on optical, gives each letter's Linux
 * root, which toLinux prepends and toDrivePath strips. drives lists only slots marked present, and
 * every failure throws PlatformError through the local fail.
 */
#include "platform/linux/DriveMap.h"

#include <cerrno>

#include "platform/PlatformError.h"

namespace velloran {

namespace {

// Builds the message as "what: path"; the path may be a single drive letter.
[[noreturn]] void fail(int code, std::string_view what, std::string_view path)
{
    throw PlatformError(code, std::string(what) + ": " + std::string(path));
}

// ASCII-only upper-casing that ignores the locale, so 'e' and 'E' pick the same slot.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive with no binding set is matched by its name, e.g. "sr0".
const std::string& bindingOf(const OpticalDrive& drive)
{
    return drive.binding.empty() ? drive.name : drive.binding;
}

// Keeps a lone "/": "/media/x//" becomes "/media/x", and "/" stays "/".
OpticalDrive withoutTrailingSlash(OpticalDrive drive)
{
    while (drive.mountPoint.size() > 1 && drive.mountPoint.back() == '/')
        drive.mountPoint.pop_back();
    return drive;
}

}  // namespace

// Every drive is new here, so each takes the next never-given letter in list order.
DriveMap::DriveMap(const std::vector<OpticalDrive>& opticalDrives) { update(opticalDrives, true); }

void DriveMap::update(const std::vector<OpticalDrive>& opticalDrives, bool bindNew)
{
    // seen stops two incoming drives with the same binding from both taking one slot, and
    // afterwards marks which bound slots were matched.
    std::array<bool, OpticalLetters> seen{};
    std::vector<const OpticalDrive*> unbound;
    for (const OpticalDrive& drive : opticalDrives) {
        bool found = false;
        for (std::size_t i = 0; i < OpticalLetters && !found; ++i) {
            if (m_bound[i] && !seen[i] && bindingOf(m_bound[i]->drive) == bindingOf(drive)) {
                // The stored drive is replaced whole, so a changed mount point or disc shows up,
                // and the slot counts as present again.
                m_bound[i] = Bound{withoutTrailingSlash(drive), true};
                seen[i] = found = true;
            }
        }
        if (!found)
            unbound.push_back(&drive);
    }
    for (std::size_t i = 0; i < OpticalLetters; ++i) {
        if (!m_bound[i] || seen[i])
            continue;
        // An unmatched image slot is emptied so its letter can be reused (m_given stays set); a
        // hardware drive keeps its letter, hidden from drives() and optical() until it returns.
        if (m_bound[i]->drive.image)
            m_bound[i].reset();
        else
            m_bound[i]->present = false;
    }
    // Without bindNew, drives not yet bound are dropped and only existing letters are refreshed.
    if (!bindNew)
        return;
    // Example: D: was given to sr0 and is now empty, E: was never given; a new drive takes E: from
    // the first loop. Only once all 23 letters have been given does the second loop reuse the
    // lowest empty slot.
    for (const OpticalDrive* drive : unbound) {
        std::optional<std::size_t> slot;
        for (std::size_t i = 0; i < OpticalLetters && !slot; ++i) {
            if (!m_given[i])
                slot = i;
        }
        for (std::size_t i = 0; i < OpticalLetters && !slot; ++i) {
            if (!m_bound[i])
                slot = i;
        }
        // No letter is left, so this drive and every later unbound one stay without a letter.
        if (!slot)
            return;
        m_bound[*slot] = Bound{withoutTrailingSlash(*drive), true};
        m_given[*slot] = true;
    }
}

std::vector<DriveInfo> DriveMap::drives() const
{
    // C: is listed whatever optical drives exist.
    std::vector<DriveInfo> list{{'C', DriveType::Fixed}};
    for (std::size_t i = 0; i < OpticalLetters; ++i) {
        if (m_bound[i] && m_bound[i]->present)
            list.push_back({static_cast<char>(FirstOptical + i), DriveType::Optical});
    }
    return list;
}

const OpticalDrive& DriveMap::optical(char letter) const
{
    const char l = upper(letter);
    // A letter below 'D' gives a wrapped, huge slot; the l < FirstOptical test rejects it before
    // any indexing.
    const auto slot = static_cast<std::size_t>(l - FirstOptical);
    if (l < FirstOptical || slot >= OpticalLetters || !m_bound[slot] || !m_bound[slot]->present)
        fail(ENODEV, "no such drive", std::string_view(&letter, 1));
    return m_bound[slot]->drive;
}

std::string DriveMap::rootOf(char letter) const
{
    // C: has no binding, so it must not reach optical(), which would throw ENODEV.
    if (upper(letter) == 'C')
        return "/";
    const OpticalDrive& drive = optical(letter);
    // An empty mount point means the drive holds no disc.
    if (drive.mountPoint.empty())
        fail(ENOMEDIUM, "no disc in drive", std::string_view(&letter, 1));
    return drive.mountPoint;
}

bool DriveMap::isRoot(std::string_view drivePath)
{
    const char l = drivePath.empty() ? '\0' : upper(drivePath[0]);
    return drivePath.size() == 3 && l >= 'A' && l <= 'Z' && drivePath[1] == ':' &&
           drivePath[2] == '\\';
}

std::string DriveMap::toLinux(std::string_view drivePath) const
{
    if (drivePath.size() < 3 || !isRoot(drivePath.substr(0, 3)))
        fail(EINVAL, "not a drive path", drivePath);

    // Check the whole path before looking at the drive, so a bad path reads as one.
    std::string_view rest = drivePath.substr(3);
    // A path ending in "\" (or the bare root) is a folder; its trailing separator is dropped
    // before splitting and comes back as "/" at the end.
    const bool folder = rest.empty() || rest.back() == '\\';
    std::vector<std::string_view> parts;
    if (!rest.empty()) {
        if (folder)
            rest.remove_suffix(1);
        for (;;) {
            const std::size_t sep = rest.find('\\');
            const std::string_view part = rest.substr(0, sep);
            // Empty parts ("A\\B"), dot parts and embedded slashes or NULs are refused, so each
            // part maps to exactly one Linux name below the root.
            if (part.empty() || part == "." || part == ".." ||
                part.find('/') != std::string_view::npos ||
                part.find('\0') != std::string_view::npos)
                fail(EINVAL, "bad path component", drivePath);
            parts.push_back(part);
            if (sep == std::string_view::npos)
                break;
            rest.remove_prefix(sep + 1);
        }
    }

    // Example: with E: mounted at "/media/cd", "E:\DOCS\" gives "/media/cd/DOCS/".
    std::string path = rootOf(drivePath[0]);
    for (const std::string_view part : parts) {
        // Avoids a double slash when the root is "/" (drive C:).
        if (path.back() != '/')
            path += '/';
        path += part;
    }
    if (folder && path.back() != '/')
        path += '/';
    return path;
}

std::string DriveMap::toDrivePath(char letter, std::string_view linuxPath) const
{
    const std::string root = rootOf(letter);
    std::string_view rest = linuxPath;
    // For C: every absolute path lies on the drive; any other root must be a whole-component
    // prefix, so root "/media/cd" accepts "/media/cd/x" but not "/media/cdrom".
    if (root != "/") {
        if (rest.substr(0, root.size()) != root ||
            (rest.size() > root.size() && rest[root.size()] != '/'))
            fail(EINVAL, "not on this drive", linuxPath);
        rest.remove_prefix(root.size());
    }
    // The root itself maps to "X:\".
    if (rest.empty())
        rest = "/";
    if (rest.front() != '/')
        fail(EINVAL, "not an absolute path", linuxPath);

    std::string path{upper(letter), ':', '\\'};
    // Taken before the loop consumes rest.
    const bool folder = rest.back() == '/';
    while (!rest.empty()) {
        const std::size_t sep = rest.find('/');
        const std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
        // Repeated slashes and "." parts collapse: "/a//./b/" on C: gives "C:\a\b\".
        if (part.empty() || part == ".")
            continue;
        // ".." cannot be resolved without asking the file system, so it is refused.
        if (part == ".." || part.find('\0') != std::string_view::npos)
            fail(EINVAL, "not a plain path", linuxPath);
        if (!nameFits(part))
            fail(EILSEQ, "name holds a backslash", linuxPath);
        if (path.back() != '\\')
            path += '\\';
        path += part;
    }
    if (folder && path.back() != '\\')
        path += '\\';
    return path;
}

}  // namespace velloran
