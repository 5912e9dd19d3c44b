#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velloran {

// Attribute bits of an entry, and the masks of a directory pass.
enum Attribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolumeLabel = 8,
    AttrDirectory = 16,
};
constexpr int MaskFiles = AttrReadOnly | AttrHidden | AttrSystem;  // 7
constexpr int MaskFolders = AttrDirectory;                          // 16
constexpr int MaskVolumeLabel = AttrVolumeLabel;                    // 8

constexpr int DriveTypeFixed = 3;
constexpr int DriveTypeOptical = 4;

struct DriveInfo {
    char letter = 0;  // 'C', 'D', ...
    int type = 0;     // DriveTypeOptical for a CD or DVD drive
};

// The file operations the logic needs. Paths are drive-letter paths ("E:\DOCS\A.TXT"), the
// backslash being the only separator; a folder path ends with "\". Texts are UTF-8, but a name
// is carried as its exact bytes even when it is not valid UTF-8.
// Every operation but the end of a pass may throw PlatformError.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Starts a pass over `folder` (ends with "\"), ending any pass in progress. Returns the first
    // name the mask admits, or "" when there is none. Mask 7 gives regular files (read-only,
    // hidden and system ones included) and no folders; mask 16 gives subfolders and may also give
    // plain files, "." and "..", which the caller screens out; mask 8 on a drive root gives the
    // volume label ("" when the disc has none) and leaves a pass in progress untouched, since
    // the drive list may be refreshed while a check lists a disc. Entries come unsorted, in the service's order.
    // Throws when the folder cannot be listed (a drive without a disc included).
    virtual std::string firstEntry(const std::string& folder, int mask) = 0;

    // The next name of the pass in progress, or "" at its end (or when no pass is in progress).
    // Throws when the listing fails; see PlatformError::passGoesOn for a single bad entry.
    virtual std::string nextEntry() = 0;

    // Attribute bits of `path` (AttrReadOnly, AttrHidden, AttrSystem, AttrDirectory).
    // Throws when the entry cannot be queried.
    virtual int attributes(const std::string& path) = 0;

    // Length of the regular file `path` in bytes. Throws when it cannot be queried.
    virtual std::int64_t fileLength(const std::string& path) = 0;

    // Opens `path` for raw reading as the one open file, closing any file still open first.
    // Never follows a link and never opens anything but a regular file. Throws on failure.
    virtual void open(const std::string& path) = 0;

    // Reads exactly `count` bytes at `offset` of the open file into `buffer`, from the medium
    // rather than a cached copy where the platform can ensure it. A short read, or no open
    // file, throws.
    virtual void read(std::int64_t offset, char* buffer, std::int32_t count) = 0;

    // Closes the open file; does nothing when none is open.
    virtual void close() = 0;

    // Every drive once, in the service's order.
    virtual std::vector<DriveInfo> drives() = 0;

    // Number of entries directly inside `folder` that are not folders (hidden ones included;
    // subfolders and their contents not counted). Throws when the folder cannot be opened.
    virtual std::int64_t filesInFolder(const std::string& folder) = 0;

    // Creates the one folder `folder` (ends with "\"); its parent must exist. Throws when it
    // cannot be created, also when it exists already.
    virtual void createFolder(const std::string& folder) = 0;

    // Copies the file `source` into the existing folder `destFolder` (ends with "\") under its
    // own name, replacing a file of that name when `overwrite`. The copy is complete or absent:
    // a failed copy leaves no partial file and keeps an earlier one intact. Throws on failure.
    virtual void copyFile(const std::string& source, const std::string& destFolder,
                          bool overwrite) = 0;

    // For the folder browser, apart from any pass: the names of the subfolders of `folder`,
    // sorted. Throws when the folder cannot be opened.
    virtual std::vector<std::string> subfolders(const std::string& folder) = 0;

    // The current folder of the drive `letter` (ends with "\"). Throws when the drive is not
    // ready (an optical drive without a disc).
    virtual std::string currentFolder(char letter) = 0;
};

}  // namespace velloran
