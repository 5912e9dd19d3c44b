#include "platform/linux/DriveMap.h"

#include <cerrno>

#include "platform/PlatformError.h"

namespace velloran {

namespace {

constexpr char FirstOptical = 'D';
constexpr std::size_t MaxOptical = 'Z' - FirstOptical + 1;

[[noreturn]] void fail(int code, std::string_view what, std::string_view path)
{
    throw PlatformError(code, std::string(what) + ": " + std::string(path));
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

DriveMap::DriveMap(std::vector<OpticalDrive> opticalDrives) : m_optical(std::move(opticalDrives))
{
    if (m_optical.size() > MaxOptical)
        m_optical.resize(MaxOptical);
    for (OpticalDrive& drive : m_optical) {
        while (drive.mountPoint.size() > 1 && drive.mountPoint.back() == '/')
            drive.mountPoint.pop_back();
    }
}

std::vector<DriveInfo> DriveMap::drives() const
{
    std::vector<DriveInfo> list{{'C', DriveType::Fixed}};
    for (std::size_t i = 0; i < m_optical.size(); ++i)
        list.push_back({static_cast<char>(FirstOptical + i), DriveType::Optical});
    return list;
}

const OpticalDrive& DriveMap::optical(char letter) const
{
    const char l = upper(letter);
    if (l < FirstOptical || static_cast<std::size_t>(l - FirstOptical) >= m_optical.size())
        fail(ENODEV, "no such drive", std::string_view(&letter, 1));
    return m_optical[static_cast<std::size_t>(l - FirstOptical)];
}

std::string DriveMap::rootOf(char letter) const
{
    if (upper(letter) == 'C')
        return "/";
    const OpticalDrive& drive = optical(letter);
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
    const bool folder = rest.empty() || rest.back() == '\\';
    std::vector<std::string_view> parts;
    if (!rest.empty()) {
        if (folder)
            rest.remove_suffix(1);
        for (;;) {
            const std::size_t sep = rest.find('\\');
            const std::string_view part = rest.substr(0, sep);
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

    std::string path = rootOf(drivePath[0]);
    for (const std::string_view part : parts) {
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
    if (root != "/") {
        if (rest.substr(0, root.size()) != root ||
            (rest.size() > root.size() && rest[root.size()] != '/'))
            fail(EINVAL, "not on this drive", linuxPath);
        rest.remove_prefix(root.size());
    }
    if (rest.empty())
        rest = "/";
    if (rest.front() != '/')
        fail(EINVAL, "not an absolute path", linuxPath);

    std::string path{upper(letter), ':', '\\'};
    const bool folder = rest.back() == '/';
    while (!rest.empty()) {
        const std::size_t sep = rest.find('/');
        const std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
        if (part.empty() || part == ".")
            continue;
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
