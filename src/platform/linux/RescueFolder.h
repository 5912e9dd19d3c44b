#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/CopyCancel.h"
#include "platform/FileServices.h"
#include "platform/linux/Fd.h"

namespace velloran {

// The rescue folder of one run, held by one handle. Every folder and copy is made beneath that
// handle one name at a time: a symbolic link or a non-folder in the way is refused (ELOOP,
// ENOTDIR), never followed, replaced or removed, and only a regular file is ever replaced.
// Another file system mounted inside is refused (EXDEV), never entered. Copies are unnamed
// (O_TMPFILE) until complete; where the file system cannot do that, they are written under a
// hidden temporary name, which a later run sweeps from the folders it mirrors if its process is
// gone.
// Failures throw PlatformError with an errno value. Only cancelCopy() may be called from another
// thread.
class RescueFolder {
public:
    // Beneath: one openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) per path where the kernel has
    // it, else name by name; NameByName: always openat(O_NOFOLLOW) name by name.
    enum class Resolution { Beneath, NameByName };

    explicit RescueFolder(Resolution resolution = Resolution::Beneath);
    ~RescueFolder();
    RescueFolder(const RescueFolder&) = delete;
    RescueFolder& operator=(const RescueFolder&) = delete;

    // The identity of the real folder at `path` (a link is refused).
    static FolderIdentity identity(const std::string& path);

    // Opens the real folder at `path` if it has the identity `accepted` (ESTALE otherwise), holds
    // it for this object alone until close() (FolderInUse while another holds it), and removes
    // the temporary files that ended processes left directly inside it.
    void open(const std::string& path, const FolderIdentity& accepted);
    void close() noexcept;
    bool isOpen() const { return m_fd >= 0; }

    // Creates the folder named by `names` (at least one) beneath the rescue folder; its parent
    // must exist, and it must not (EEXIST; EXDEV when another file system is mounted there). An
    // existing one is cleared of the temporary files that ended processes left directly inside
    // it.
    void createFolder(const std::vector<std::string>& names);

    // Copies the open regular file `source`, described by `sourceStat`, into the folder named by
    // `folder` (empty: the rescue folder itself) as `name`, with the source's modification time
    // and permissions (plus the owner's write bit). Replaces a regular file of that name when
    // `overwrite`; refuses anything else in its place.
    // `written`, when given, is fed the bytes as they are written.
    void copyFile(int source, const struct stat& sourceStat, const std::vector<std::string>& folder,
                  const std::string& name, bool overwrite, Digest* written);

    // Gives up to `want` bytes of a file read in order into `buffer`; how many it gave.
    using ReadPiece = std::function<std::size_t(char* buffer, std::size_t want)>;
    // The same for a file of `size` bytes read piece by piece by `read`, given the modification
    // time `modified` (seconds since 1970) where known and the permissions writeFile() gives.
    void copyFile(const ReadPiece& read, std::int64_t size, std::optional<std::int64_t> modified,
                  const std::vector<std::string>& folder, const std::string& name, bool overwrite,
                  Digest* written);

    // A copy written piece by piece (CopyWriter), that must end before this object: a new file
    // `name` in `folder` of `size` bytes, sparse, reading as zeros until written. It stays unnamed
    // (or under a temporary name) until finish() places it as a copy is placed, with the
    // permissions writeFile() gives.
    std::unique_ptr<CopyWriter> startCopy(const std::vector<std::string>& folder,
                                          const std::string& name, std::int64_t size,
                                          bool overwrite);
    // The earlier copy `name` in `folder`, to be written in place: a regular file (ENOENT when
    // absent; a link, folder or device is refused and never opened), of exactly `size` bytes
    // (ESTALE otherwise), with no other name (EMLINK) and on the rescue folder's mount (EXDEV).
    std::unique_ptr<CopyWriter> reopenCopy(const std::vector<std::string>& folder,
                                           const std::string& name, std::int64_t size);

    // The program's own files, in `folder` beneath the rescue folder: written whole or not at all
    // as a copy is (replacing a regular file only; no cancelCopy() stops it), read and looked for
    // without following a link.
    // readFile and entryAt give nothing when no entry has the name; readFile throws EFBIG past
    // `limit` bytes.
    void writeFile(const std::vector<std::string>& folder, const std::string& name,
                   std::string_view content);
    // Adds `content` at the end of the regular file `name` in one write (a file of the folder's
    // own mount, with no other name), or writes it as writeFile() does when there is none.
    void appendFile(const std::vector<std::string>& folder, const std::string& name,
                    std::string_view content);
    std::optional<std::string> readFile(const std::vector<std::string>& folder,
                                        const std::string& name, std::size_t limit);
    std::optional<EntryKind> entryAt(const std::vector<std::string>& folder,
                                     const std::string& name);
    // Removes the regular file `name` in `folder`; nothing when there is none. Anything else
    // there is refused (as reopenCopy refuses it) and left alone.
    void removeFile(const std::vector<std::string>& folder, const std::string& name);
    // Feeds the regular file `name` in `folder` to `digest` (ENOENT when there is none); a
    // cancelCopy() stops it with ECANCELED.
    void digestFile(const std::vector<std::string>& folder, const std::string& name,
                    Digest& digest);

    // Thread-safe: the copies in progress, if any (a CopyWriter's too), give up before their next
    // read or write and throw ECANCELED; a copy started afterwards is not affected.
    void cancelCopy() noexcept;

    // True when `name` is exactly the name of a temporary that another, ended process gave a
    // copy: what a sweep removes when it is a regular file.
    static bool isLeftover(std::string_view name);

private:
    class PieceCopy;
    class NewCopy;
    class ReopenedCopy;

    // A new handle on the folder `names[0..count)` beneath the rescue folder.
    int openBeneath(const std::vector<std::string>& names, std::size_t count) const;
    int openNameByName(const std::vector<std::string>& names, std::size_t count) const;
    // Removes the leftovers directly inside the folder `names` beneath the rescue folder.
    // Returns why that folder could not be reached, else 0.
    int sweepTemporaries(const std::vector<std::string>& names) noexcept;
    void throwIfCancelled(std::uint64_t copy) const;
    // Writes the whole source into `out`, checking for a cancel before each read and write.
    void writeContent(const ReadPiece& read, std::int64_t size, int out, std::uint64_t copy,
                      Digest* written);
    void writeAll(int out, const char* data, std::size_t size, std::uint64_t copy);
    void writeAt(int out, std::int64_t offset, const char* data, std::size_t size,
                 std::uint64_t copy);
    // Makes `name` in `folder` a new file that `fill` writes through the handle it is given:
    // complete, or absent with any earlier file of that name intact.
    void placeNewFile(const std::vector<std::string>& folder, const std::string& name,
                      bool overwrite, std::uint64_t copy, const std::function<void(int)>& fill);
    // A new file in the folder `dir`: unnamed where the file system can make one (`temporary`
    // then empty), else under a fresh temporary name.
    Fd createTemporary(int dir, std::string& temporary);
    // Flushes the complete file `out`, made by createTemporary(), and gives it `name` in `dir`.
    void placeComplete(int dir, Fd& out, const std::string& temporary, const std::string& name,
                       bool overwrite, std::uint64_t copy);
    // Refuses the file `out`, opened for writing inside the folder, unless it is a regular file
    // on the folder's own mount with no other name; its status in `st`.
    void requireOwnFile(int out, struct stat& st) const;
    // The file `name` in `folder`, opened for reading without following a link; -1 when absent.
    int openFileBeneath(const std::vector<std::string>& folder, const std::string& name) const;
    // Gives the temporary `temporary` of folder `dir` the name `name`.
    void placeNamed(int dir, const std::string& temporary, const std::string& name, bool overwrite);
    // Links the complete unnamed file `file` into `dir` as `name`.
    void placeUnnamed(int dir, int file, const std::string& name, bool overwrite);
    std::string nextTemporaryName();

    Resolution m_resolution;
    int m_fd = -1;
    std::uint64_t m_mount = 0;  // the rescue folder's mount, as mountOf() gives it
    std::unique_ptr<char[]> m_buffer;
    unsigned m_temporaryCount = 0;
    CopyCancel m_cancel;
};

}  // namespace velloran
