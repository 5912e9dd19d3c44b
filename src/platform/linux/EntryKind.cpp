/*
 * Classifies directory entries for listings without following links, reading d_type and paying for
 * fstatat only when the file system leaves it DT_UNKNOWN; folderEntry turns the result into a
 * listing row or drops the entry.
 */
#include "platform/linux/EntryKind.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/linux/DriveMap.h"

namespace velloran {

int entryKind(int dirFd, const dirent& entry, std::optional<EntryKind>& kind)
{
    // Links, devices, FIFOs and sockets get no kind, and folderEntry drops them.
    switch (entry.d_type) {
    case DT_REG: kind = EntryKind::File; return 0;
    case DT_DIR: kind = EntryKind::Folder; return 0;
    case DT_UNKNOWN: break;
    default: kind.reset(); return 0;
    }
    struct stat st {};
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        kind = EntryKind::Unknown;
        return errno;
    }
    if (S_ISREG(st.st_mode))
        kind = EntryKind::File;
    else if (S_ISDIR(st.st_mode))
        kind = EntryKind::Folder;
    else
        kind.reset();
    return 0;
}

std::optional<FolderEntry> folderEntry(int dirFd, const dirent& entry)
{
    std::optional<EntryKind> kind;
    const int failure = entryKind(dirFd, entry, kind);
    // ENOENT means the entry vanished after readdir, so it is left out rather than reported.
    if (failure == ENOENT || !kind)
        return std::nullopt;
    // Any other stat failure still shows the name, as Unknown with its errno.
    if (failure != 0)
        return FolderEntry{entry.d_name, EntryKind::Unknown, failure};
    return FolderEntry{entry.d_name, *kind, DriveMap::nameFits(entry.d_name) ? 0 : EILSEQ};
}

int notRegularCode(mode_t mode)
{
    if (S_ISLNK(mode))
        return ELOOP;
    if (S_ISDIR(mode))
        return EISDIR;
    return EINVAL;
}

}  // namespace velloran
