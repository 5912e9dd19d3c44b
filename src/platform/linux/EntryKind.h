#pragma once

#include <dirent.h>

namespace velloran {

enum class EntryKind { File, Folder, Other };

// The kind of a directory entry, never following a link: from d_type where the file system fills
// it in, else from fstatat. Returns 0, or the errno of the fstatat.
int entryKind(int dirFd, const dirent& entry, EntryKind& kind);

}  // namespace velloran
