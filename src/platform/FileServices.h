#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Digest.h"
#include "platform/PlatformError.h"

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

// Which folder a path named at one moment: another identity later means another folder now
// stands at that path (replaced, or swapped for a link).
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The entries of one folder, in the service's order (unsorted).
struct FolderListing {
    std::vector<FolderEntry> entries;
    // Non-zero: reading the folder broke off after `entries`, with this failure code.
    int failure = 0;
};

// What subfolders() gives on every platform: the names of the usable subfolders of `folder`'s
// listing, sorted. Throws when the listing broke off.
inline std::vector<std::string> sortedSubfolderNames(FolderListing listing,
                                                     const std::string& folder)
{
    if (listing.failure != 0)
        throw PlatformError(listing.failure, "listing failed: " + folder);
    std::vector<std::string> names;
    for (FolderEntry& entry : listing.entries) {
        if (entry.kind == EntryKind::Folder && entry.failure == 0)
            names.push_back(std::move(entry.name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file operations the logic needs, split by who uses them: the catalogue of drives and
// folders (the window's questions), the disc reader (the run's listing and reads) and the rescue
// target (the run's copies). Paths are drive-letter paths ("E:\DOCS\A.TXT"), the backslash being
// the only separator; a folder path ends with "\". Texts are UTF-8, but a name is carried as its
// exact bytes even when it is not valid UTF-8.
// Any operation may throw PlatformError unless stated.

// The machine's drives and folders, for the drive list and the rescue dialog.
class DriveCatalogue {
public:
    virtual ~DriveCatalogue() = default;

    // Every drive once, in the service's order. A letter keeps naming the same drive for the
    // session, and a path on it reaches the disc in that drive when the path is used.
    virtual std::vector<DriveInfo> drives() = 0;

    // The volume label of the disc in the drive whose root is `root` ("E:\"); "" when the disc
    // has none. Throws for an unknown drive or a drive without a disc. Touches nothing else: the
    // drive list may be refreshed while a check lists a disc.
    virtual std::string volumeLabel(const std::string& root) = 0;

    // The names of the entries directly inside `folder` that are not folders (hidden ones and
    // links included; subfolders and their contents not), the temporary files of a killed rescue
    // aside where the platform leaves those: a run sweeps them before it writes. Unsorted.
    // Throws when the folder cannot be opened.
    virtual std::vector<std::string> filesInFolder(const std::string& folder) = 0;

    // The content of the regular file `path`, never through a link; nothing when no entry has
    // that name. Throws when something else has it, on failure, and past `limit` bytes.
    virtual std::optional<std::string> readSmallFile(const std::string& path,
                                                     std::size_t limit) = 0;

    // The identity of the real folder `folder` (not a link). Throws when it cannot be had.
    virtual FolderIdentity folderIdentity(const std::string& folder) = 0;

    // For the folder browser: the names of the subfolders of `folder`,
    // sorted. Throws when the folder cannot be opened.
    virtual std::vector<std::string> subfolders(const std::string& folder) = 0;

    // The current folder of the drive `letter` (ends with "\"). Throws when the drive is not
    // ready (an optical drive without a disc).
    virtual std::string currentFolder(char letter) = 0;

    // Makes the disc image `file` (the platform's own path, as a file dialog gives it) an optical
    // drive of its own for the session, read through the image, and returns its root ("F:\");
    // an image opened before keeps the letter it got. Nothing when `file` is no regular file
    // holding an ISO 9660 or UDF volume. Throws when it cannot be read, when no letter is free,
    // and where the platform reads no image (the default).
    virtual std::optional<std::string> openImage(const std::string& file)
    {
        throw PlatformError(ENOSYS, "disc images are not read here: " + file);
    }
};

// The disc as a run lists and reads it: one open file at a time.
class DiscReader {
public:
    virtual ~DiscReader() = default;

    // Every entry of `folder` (ends with "\"). Throws when the folder cannot be opened (a drive
    // without a disc included); a failure later on is the listing's `failure`.
    virtual FolderListing listFolder(const std::string& folder) = 0;

    // Size of the regular file `path` in bytes. Throws when it cannot be queried.
    virtual std::int64_t fileSize(const std::string& path) = 0;

    // Opens `path` for raw reading as the one open file, closing any file still open first.
    // Never follows a link and never opens anything but a regular file. Throws on failure.
    virtual void open(const std::string& path) = 0;

    // Reads exactly `count` bytes at `offset` of the open file into `buffer`, from the medium
    // rather than a cached copy where the platform can ensure it. A short read, or no open
    // file, throws. A null `buffer` reads the same and drops the bytes: the check never looks at
    // them, and a copy of each block into a buffer nobody reads costs time.
    virtual void read(std::int64_t offset, char* buffer, std::int32_t count) = 0;

    // Closes the open file; does nothing when none is open.
    virtual void close() = 0;

    // When the open file was last modified, in whole seconds since 1970 (UTC): with its size, what
    // tells that a partial copy was made of this very file. Nothing where the reader does not tell
    // it. Throws when no file is open.
    virtual std::optional<std::int64_t> modifiedTime() { return std::nullopt; }

    // The open file's size now, in bytes: what tells that it changed while it was read. Nothing
    // where the reader does not tell it. Throws when no file is open.
    virtual std::optional<std::int64_t> openSize() { return std::nullopt; }

    // What tells the disc of the last path used from any other, where the reader reads the
    // disc's own volume: its identifier, creation time and size in sectors, in one line of text.
    // "" where it does not (a disc read through its file system).
    virtual std::string discIdentity() { return {}; }
};

// A copy written piece by piece as its bytes come, so that a damaged file is read once and copied
// from the same reads: a new copy (RescueTarget::startCopy) or an earlier one updated in place
// (RescueTarget::reopenCopy). Used by one thread, and ended before the target that gave it.
// A failure ends it: a new copy is then dropped, an earlier one keeps the writes made before,
// and every later call throws.
class CopyWriter {
public:
    // Unfinished, a new copy is dropped (nothing of it is left) and an earlier one is closed.
    virtual ~CopyWriter() = default;

    // Writes `count` bytes of `data` at `offset`; nothing else of the file changes. A range that
    // reaches past the file's size is refused. After cancelCopy() it gives up and throws.
    virtual void write(std::int64_t offset, const char* data, std::size_t count) = 0;

    // Ends the copy: a new one is placed under its name, complete, as copyFile() places a copy;
    // an earlier one has its writes flushed. No write may follow.
    virtual void finish() = 0;
};

// The rescue folder of a run, written only beneath the folder that was accepted.
class RescueTarget {
public:
    virtual ~RescueTarget() = default;

    // Opens `folder` once as the rescue folder of a run, provided it is still a real folder with
    // the identity `accepted`; throws otherwise. Until closeRescueFolder(), createFolder() and
    // copyFile() write only inside it: their paths are resolved from this one handle, component
    // by component, never through a link. The folder is held for this run alone until then:
    // throws FolderInUse while another run (of any process) holds it.
    virtual void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) = 0;

    // Lets the rescue folder go; does nothing when none is open.
    virtual void closeRescueFolder() = 0;

    // Creates the one folder `folder` (ends with "\") inside the open rescue folder; its parent
    // must exist. Throws when it cannot be created, also when it exists already.
    virtual void createFolder(const std::string& folder) = 0;

    // Copies the file `source` into the existing folder `destFolder` (ends with "\", inside the
    // open rescue folder) under its own name, replacing a file of that name when `overwrite`.
    // The copy is complete or absent: a failed or cancelled copy leaves no partial or temporary
    // file and keeps an earlier one intact. `written`, when given, is fed every byte the copy
    // holds, in order, so its checksum is that of what was written. Throws on failure.
    virtual void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                          Digest* written) = 0;

    // A new copy `name` (one name, without a separator) in the existing folder `destFolder` (ends
    // with "\", inside the open rescue folder), `size` bytes long and reading as zeros where
    // nothing was written (sparse where the file system can). Only finish() puts it under `name`,
    // as copyFile() places a copy, `overwrite` alike.
    virtual std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder,
                                                  const std::string& name, std::int64_t size,
                                                  bool overwrite) = 0;

    // The earlier copy `path`, inside the open rescue folder, opened to be written in place: a
    // regular file reached without following a link, of exactly `size` bytes (another size: it
    // is not the copy that was made) and with no other name. Throws when no entry has that name,
    // for anything else there, and on failure.
    virtual std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) = 0;

    // The program's own files beside the copies (the checksum list of the rescued files), by a
    // path inside the open rescue folder as copies are named; never through a link.
    // The content of the regular file `path`; nothing when no entry has that name. Throws when
    // something else has it, on failure, and when the file holds more than `limit` bytes.
    virtual std::optional<std::string> readFile(const std::string& path, std::size_t limit) = 0;
    // What is at `path`: a regular file, a real folder, something else (Unknown: a link, a
    // device); nothing when no entry has that name.
    virtual std::optional<EntryKind> entryAt(const std::string& path) = 0;
    // Writes `content` as the file `path`, replacing a regular file of that name: complete or
    // not at all, as a copy is. The program's own bookkeeping: cancelCopy() never stops it.
    virtual void writeFile(const std::string& path, const std::string& content) = 0;
    // Adds `content` (a line or two) at the end of the regular file `path` in one write, or
    // writes it as writeFile() does when no entry has that name; anything else there is refused.
    // Bookkeeping too, never stopped by cancelCopy().
    virtual void appendFile(const std::string& path, const std::string& content) = 0;
    // Removes the regular file `path` (a map whose copy became whole); nothing when no entry has
    // that name. Throws for anything else there, never removing it, and on failure.
    virtual void removeFile(const std::string& path) = 0;
    // Feeds the content of the regular file `path` to `digest`, in order: the checksum of a copy
    // completed in place. Throws when no regular file has that name, and on failure; a
    // cancelCopy() stops it as it stops a copy.
    virtual void digestFile(const std::string& path, Digest& digest) = 0;

    // The one call that may come from another thread while an operation runs: a copy in
    // progress, a CopyWriter's included, gives up before its next read or write and throws.
    // Copies started later are not affected.
    virtual void cancelCopy() noexcept = 0;
};

// All three over one machine, as each platform provides them.
class FileServices : public DriveCatalogue, public DiscReader, public RescueTarget {
public:
    // A disc reader and a rescue target of a run's own, used by that run's thread alone while
    // the catalogue answers the window beside it: a run given up on while a read is stuck in the
    // kernel keeps its file to itself, and the next run opens its own. Paths resolve as this
    // object resolves them now and later (the same letters). The defaults forward to this object
    // itself, for services used by one thread at a time.
    virtual std::unique_ptr<DiscReader> newDiscReader();
    virtual std::unique_ptr<RescueTarget> newRescueTarget();
    // The platform's checksums, safe from any thread; null where there are none (files are then
    // never verified against the disc's checksum lists).
    virtual const DigestMaker* digests() const { return nullptr; }
};

// Forwards every call to another reader, owned or not: what the defaults of newDiscReader()
// give (the services themselves), and the base of a layer that watches a few calls of a run's
// reader.
class ForwardingDiscReader : public DiscReader {
public:
    explicit ForwardingDiscReader(DiscReader& inner) : m_inner(inner) {}
    explicit ForwardingDiscReader(std::unique_ptr<DiscReader> owned)
        : m_owned(std::move(owned)), m_inner(*m_owned)
    {}
    FolderListing listFolder(const std::string& folder) override
    {
        return m_inner.listFolder(folder);
    }
    std::int64_t fileSize(const std::string& path) override { return m_inner.fileSize(path); }
    void open(const std::string& path) override { m_inner.open(path); }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        m_inner.read(offset, buffer, count);
    }
    void close() override { m_inner.close(); }
    std::optional<std::int64_t> modifiedTime() override { return m_inner.modifiedTime(); }
    std::optional<std::int64_t> openSize() override { return m_inner.openSize(); }
    std::string discIdentity() override { return m_inner.discIdentity(); }

protected:
    DiscReader& inner() { return m_inner; }

private:
    std::unique_ptr<DiscReader> m_owned;
    DiscReader& m_inner;
};

// The same for a rescue target.
class ForwardingRescueTarget : public RescueTarget {
public:
    explicit ForwardingRescueTarget(RescueTarget& inner) : m_inner(inner) {}
    explicit ForwardingRescueTarget(std::unique_ptr<RescueTarget> owned)
        : m_owned(std::move(owned)), m_inner(*m_owned)
    {}
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override
    {
        m_inner.openRescueFolder(folder, accepted);
    }
    void closeRescueFolder() override { m_inner.closeRescueFolder(); }
    void createFolder(const std::string& folder) override { m_inner.createFolder(folder); }
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override
    {
        m_inner.copyFile(source, destFolder, overwrite, written);
    }
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t size, bool overwrite) override
    {
        return m_inner.startCopy(destFolder, name, size, overwrite);
    }
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) override
    {
        return m_inner.reopenCopy(path, size);
    }
    std::optional<std::string> readFile(const std::string& path, std::size_t limit) override
    {
        return m_inner.readFile(path, limit);
    }
    std::optional<EntryKind> entryAt(const std::string& path) override
    {
        return m_inner.entryAt(path);
    }
    void writeFile(const std::string& path, const std::string& content) override
    {
        m_inner.writeFile(path, content);
    }
    void appendFile(const std::string& path, const std::string& content) override
    {
        m_inner.appendFile(path, content);
    }
    void removeFile(const std::string& path) override { m_inner.removeFile(path); }
    void digestFile(const std::string& path, Digest& digest) override
    {
        m_inner.digestFile(path, digest);
    }
    void cancelCopy() noexcept override { m_inner.cancelCopy(); }

protected:
    RescueTarget& inner() { return m_inner; }

private:
    std::unique_ptr<RescueTarget> m_owned;
    RescueTarget& m_inner;
};

inline std::unique_ptr<DiscReader> FileServices::newDiscReader()
{
    return std::make_unique<ForwardingDiscReader>(*this);
}

inline std::unique_ptr<RescueTarget> FileServices::newRescueTarget()
{
    return std::make_unique<ForwardingRescueTarget>(*this);
}

}  // namespace velloran
