#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <optional>

#include "platform/FileServices.h"

namespace velloran {

// The kind of a directory entry, never following a link: from d_type where the file system fills
// it in, else from fstatat. A link, device, FIFO or socket has none (nullopt). Returns 0, or the
// errno of a failed fstatat, `kind` then being Unknown.
int entryKind(int dirFd, const dirent& entry, std::optional<EntryKind>& kind);

// `entry` as a listing shows it: nullopt when it is neither a regular file nor a real folder, or
// is gone since the folder was read. A name that holds a backslash fails with EILSEQ.
std::optional<FolderEntry> folderEntry(int dirFd, const dirent& entry);

// The failure code for what stands where a regular file is wanted: ELOOP for a link, EISDIR for
// a folder, EINVAL for anything else.
int notRegularCode(mode_t mode);

}  // namespace velloran
