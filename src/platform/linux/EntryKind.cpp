#include "platform/linux/EntryKind.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace velloran {

int entryKind(int dirFd, const dirent& entry, EntryKind& kind)
{
    switch (entry.d_type) {
    case DT_REG:
        kind = EntryKind::File;
        return 0;
    case DT_DIR:
        kind = EntryKind::Folder;
        return 0;
    case DT_UNKNOWN:
        break;
    default:
        kind = EntryKind::Other;
        return 0;
    }
    struct stat st {};
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    return 0;
}

}  // namespace velloran
