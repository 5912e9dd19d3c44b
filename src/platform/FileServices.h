#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velloran {

enum class DriveType { Other, Fixed, Optical };

struct DriveInfo {
    char letter = 0;  // 'C', 'D', ...
    DriveType type = DriveType::Other;
};

enum class EntryKind { File, Folder, Unknown };

// One entry of a folder: a regular file or a real folder. Links, devices, pipes and sockets are
// never entries, nor are "." and "..".
struct FolderEntry {
    std::string name;  // the exact bytes of the name
    EntryKind kind = EntryKind::Unknown;
    // Non-zero: this entry alone is unusable, with this failure code; the rest of the listing
    // stands. Its kind is known when only its name is the trouble (it cannot be written in a
    // drive-letter path), Unknown when it could not be examined at all.
    int failure = 0;
};

// The entries of one folder, in the service's order (unsorted).
struct FolderListing {
    std::vector<FolderEntry> entries;
    // Non-zero: reading the folder broke off after `entries`, with this failure code.
    int failure = 0;
};

// The file operations the logic needs. Paths are drive-letter paths ("E:\DOCS\A.TXT"), the
// backslash being the only separator; a folder path ends with "\". Texts are UTF-8, but a name
// is carried as its exact bytes even when it is not valid UTF-8.
// Any operation may throw PlatformError unless stated.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Every entry of `folder` (ends with "\"). Throws when the folder cannot be opened (a drive
    // without a disc included); a failure later on is the listing's `failure`.
    virtual FolderListing listFolder(const std::string& folder) = 0;

    // The volume label of the disc in the drive whose root is `root` ("E:\"); "" when the disc
    // has none. Throws for an unknown drive or a drive without a disc. Touches nothing else: the
    // drive list may be refreshed while a check lists a disc.
    virtual std::string volumeLabel(const std::string& root) = 0;

    // Size of the regular file `path` in bytes. Throws when it cannot be queried.
    virtual std::int64_t fileSize(const std::string& path) = 0;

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

    // For the folder browser: the names of the subfolders of `folder`,
    // sorted. Throws when the folder cannot be opened.
    virtual std::vector<std::string> subfolders(const std::string& folder) = 0;

    // The current folder of the drive `letter` (ends with "\"). Throws when the drive is not
    // ready (an optical drive without a disc).
    virtual std::string currentFolder(char letter) = 0;
};

}  // namespace velloran
