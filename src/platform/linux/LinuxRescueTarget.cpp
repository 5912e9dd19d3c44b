/*
 * Maps drive paths written with backslashes (a drive letter, then names) onto a RescueFolder
 * opened at the matching Linux path, so each operation but cancelCopy works by names beneath that
 * one folder. openRescueFolder must come first: it keeps the folder's drive path, ending with a
 * backslash, as a prefix. Later calls turn their path into the names below that prefix, or into
 * those names plus a file name, before passing them on. A path outside the prefix fails with
 * EXDEV, and with no folder open with EBADF. copyFile reads its source through the Linux file
 * system or, when the services say the drive is read another way, through a disc reader of its
 * own.
 */
#include "platform/linux/LinuxRescueTarget.h"

#include <cctype>
#include <cerrno>
#include <string_view>

#include <sys/stat.h>

#include "platform/linux/DriveMap.h"
#include "platform/linux/Fd.h"
#include "platform/linux/FileOps.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran {

LinuxRescueTarget::LinuxRescueTarget(LinuxFileServices& services) : m_services(services) {}

void LinuxRescueTarget::openRescueFolder(const std::string& folder, const FolderIdentity& accepted)
{
    // Closing first clears m_rescuePath, so if opening the new folder throws, no stale prefix is
    // left pointing at a closed folder.
    closeRescueFolder();
    // RescueFolder gets the Linux path without its trailing slash and refuses it unless it is
    // still the folder with the accepted identity.
    m_rescue.open(withoutTrailingSlash(m_services.linuxPath(folder)), accepted);
    // The closing backslash makes the prefix check compare whole names: with D:\Rescue kept as
    // D:\Rescue\, the path D:\Rescue\a matches but D:\Rescues\a does not.
    m_rescuePath = folder.empty() || folder.back() == '\\' ? folder : folder + '\\';
}

void LinuxRescueTarget::closeRescueFolder()
{
    m_rescue.close();
    m_rescuePath.clear();
}

void LinuxRescueTarget::cancelCopy() noexcept { m_rescue.cancelCopy(); }

std::vector<std::string>
LinuxRescueTarget::namesBeneathRescueFolder(const std::string& folder) const
{
    if (!m_rescue.isOpen())
        fail(EBADF, "no rescue folder open", folder);
    // The drive letter in either case; the rest exactly as the rescue folder was named.
    const auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    if (folder.size() < m_rescuePath.size() || !sameLetter(folder[0], m_rescuePath[0]) ||
        folder.compare(1, m_rescuePath.size() - 1, m_rescuePath, 1) != 0)
        fail(EXDEV, "not inside the rescue folder", folder);
    std::vector<std::string> names;
    std::string_view rest = std::string_view(folder).substr(m_rescuePath.size());
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    // Each backslash ends one name, so a leading one also yields an empty name: \a gives {empty,
    // a}.
    while (!rest.empty()) {
        const std::size_t sep = rest.find('\\');
        names.emplace_back(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (sep != std::string_view::npos && rest.empty())
            names.emplace_back();  // a doubled separator: an empty name, refused later
    }
    return names;
}

void LinuxRescueTarget::createFolder(const std::string& folder)
{
    m_rescue.createFolder(namesBeneathRescueFolder(folder));
}

void LinuxRescueTarget::copyFile(const std::string& source, const std::string& destFolder,
                                 bool overwrite, Digest* written)
{
    // The file name follows the last backslash; a source with none is taken whole as the name.
    const std::size_t sep = source.find_last_of('\\');
    const std::string name = sep == std::string::npos ? source : source.substr(sep + 1);
    if (name.empty() || DriveMap::isRoot(source))
        fail(EINVAL, "not a file path", source);
    // The destination is checked before the source is opened, so a path outside the rescue folder
    // fails without touching the source.
    const std::vector<std::string> folder = namesBeneathRescueFolder(destFolder);
    const DriveReading reading = m_services.readingOf(source);
    if (reading.through != ReadThrough::FileSystem) {
        // The volume the run listed, and a reader of the disc's sectors of the copy's own.
        const std::unique_ptr<VolumeDiscReader> disc =
            m_services.volumeReader(source, reading, false);
        const std::int64_t size = disc->fileSize(source);
        disc->open(source);
        std::int64_t offset = 0;
        // Each piece is asked for at the running offset, which then moves past it, so pieces
        // follow each other from byte 0 up to size; want is returned whole, so every piece counts
        // as fully read.
        const auto read = [&](char* buffer, std::size_t want) {
            disc->read(offset, buffer, static_cast<std::int32_t>(want));
            offset += static_cast<std::int64_t>(want);
            return want;
        };
        m_rescue.copyFile(read, size, disc->modifiedTime(), folder, name, overwrite, written);
        return;
    }
    struct stat st {};
    // The stat filled on opening gives RescueFolder the size to copy and the mode and times to
    // give the copy.
    const Fd in(openRegular(m_services.linuxPath(source), st));
    m_rescue.copyFile(in.get(), st, folder, name, overwrite, written);
}

std::unique_ptr<CopyWriter> LinuxRescueTarget::startCopy(const std::string& destFolder,
                                                         const std::string& name, std::int64_t size,
                                                         bool overwrite)
{
    // One name: a backslash would be a separator of the drive path naming the copy later.
    if (name.find('\\') != std::string::npos)
        fail(EINVAL, "not a file name", name);
    return m_rescue.startCopy(namesBeneathRescueFolder(destFolder), name, size, overwrite);
}

std::unique_ptr<CopyWriter> LinuxRescueTarget::reopenCopy(const std::string& path,
                                                          std::int64_t size)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    return m_rescue.reopenCopy(folder, name, size);
}

std::pair<std::vector<std::string>, std::string>
LinuxRescueTarget::splitBeneathRescueFolder(const std::string& path) const
{
    const std::size_t sep = path.find_last_of('\\');
    if (sep == std::string::npos || sep + 1 == path.size())
        fail(EINVAL, "not a file path", path);
    // The folder part keeps its closing backslash: D:\Rescue\a\f.txt splits into D:\Rescue\a\,
    // giving {a}, and f.txt.
    return {namesBeneathRescueFolder(path.substr(0, sep + 1)), path.substr(sep + 1)};
}

std::optional<std::string> LinuxRescueTarget::readFile(const std::string& path, std::size_t limit)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    return m_rescue.readFile(folder, name, limit);
}

std::optional<EntryKind> LinuxRescueTarget::entryAt(const std::string& path)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    return m_rescue.entryAt(folder, name);
}

void LinuxRescueTarget::writeFile(const std::string& path, const std::string& content)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    m_rescue.writeFile(folder, name, content);
}

void LinuxRescueTarget::appendFile(const std::string& path, const std::string& content)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    m_rescue.appendFile(folder, name, content);
}

void LinuxRescueTarget::removeFile(const std::string& path)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    m_rescue.removeFile(folder, name);
}

void LinuxRescueTarget::digestFile(const std::string& path, Digest& digest)
{
    const auto [folder, name] = splitBeneathRescueFolder(path);
    m_rescue.digestFile(folder, name, digest);
}

}  // namespace velloran
