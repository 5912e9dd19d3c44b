#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CopyCancel.h"
#include "platform/FileServices.h"
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsDigests.h"

namespace velloran {

// The file services on the Win32 wide-character API. Failure codes are GetLastError values.
// Only regular files and real folders are ever listed or opened: an entry that is a reparse point
// (symbolic link, junction, mount point) is neither listed nor opened nor followed. Reads bypass
// the system cache (FILE_FLAG_NO_BUFFERING) through a sector-aligned buffer, so a check reads the
// disc rather than memory.
//
// Writing happens only inside the rescue folder, held open for the run without sharing deletion,
// so that it cannot be renamed or removed away. Each write walks from it to its folder opening
// every name as itself, refuses a reparse point or a non-folder, and holds those folders the same
// way until the write is done. Copies are read and written by a loop of our own into a temporary
// that is marked for deletion until it is complete, then renamed into place by MoveFileExW.
//
// The catalogue's operations, listFolder() and fileSize() may run on any thread beside the disc
// reader's and the rescue target's: they touch no member but the DriveSource, whose drives() must
// be safe to call from several threads (SystemDriveSource keeps no state), and currentFolder()
// reads the process's current folders, which nothing in the program changes. newDiscReader() and
// newRescueTarget() give a run new services over the same DriveSource, with an open file and a
// rescue folder of their own; the DriveSource must outlive them.
class WindowsFileServices final : public FileServices {
public:
    explicit WindowsFileServices(DriveSource& source);
    ~WindowsFileServices() override;
    WindowsFileServices(const WindowsFileServices&) = delete;
    WindowsFileServices& operator=(const WindowsFileServices&) = delete;

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    std::optional<std::int64_t> modifiedTime() override;
    std::optional<std::int64_t> openSize() override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::vector<DriveInfo> drives() override;
    std::vector<std::string> filesInFolder(const std::string& folder) override;
    std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override;
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t size, bool overwrite) override;
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) override;
    std::optional<std::string> readFile(const std::string& path, std::size_t limit) override;
    std::optional<EntryKind> entryAt(const std::string& path) override;
    void writeFile(const std::string& path, const std::string& content) override;
    void appendFile(const std::string& path, const std::string& content) override;
    void removeFile(const std::string& path) override;
    void digestFile(const std::string& path, Digest& digest) override;
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;
    std::unique_ptr<DiscReader> newDiscReader() override;
    std::unique_ptr<RescueTarget> newRescueTarget() override;
    const DigestMaker* digests() const override { return &m_digests; }

private:
    class PieceCopy;
    class NewCopy;
    class ReopenedCopy;
    struct AlignedFree {
        void operator()(char* memory) const noexcept;
    };
    using AlignedBuffer = std::unique_ptr<char, AlignedFree>;
    struct HandleClose {
        void operator()(void* handle) const noexcept;
    };
    using HeldFolders = std::vector<std::unique_ptr<void, HandleClose>>;

    // A buffer of at least `size` bytes aligned to `unit`, kept for the next call.
    char* readBuffer(std::size_t size, std::size_t unit);

    // Opens the folders from the rescue folder down to `folder` (a drive path ending with ""),
    // `folder` itself included or not, and holds them until the returned handles are closed.
    // Throws when none is open, when `folder` is not inside it, and for a reparse point, a
    // non-folder, or a rescue folder that is no longer the one opened.
    HeldFolders holdRescuePath(const std::string& folder, bool includingLast) const;

    void throwIfCancelled(std::uint64_t copy, std::string_view path) const;

    // Makes `name` in `destFolder` (held by the caller) a new file that `fill` writes through
    // the handle it is given: complete, or absent with any earlier file of that name intact.
    void placeNewFile(const std::string& destFolder, const std::wstring& name, bool overwrite,
                      const std::function<void(void*)>& fill);
    // A new hidden temporary in `destFolder` (held by the caller), marked for deletion until
    // placeTemporary() gives it its name; returns its handle and sets `temporary` to its path.
    void* createTemporary(const std::string& destFolder, std::wstring& temporary);
    // Flushes the complete temporary `out` and renames it to `name` in `destFolder`, closing it.
    // On failure the temporary is gone.
    static void placeTemporary(void* out, const std::wstring& temporary,
                               const std::string& destFolder, const std::wstring& name,
                               bool overwrite);
    static void writeAll(void* out, const char* data, std::size_t size, std::string_view path);
    // Writes `size` bytes at `offset` of `out`, giving up at a cancel of `copy`.
    void writeAt(void* out, std::int64_t offset, const char* data, std::size_t size,
                 std::uint64_t copy, std::string_view path) const;

    // Removes from `folder`, inside the open rescue folder, the temporaries of copies whose
    // process has ended; nothing deeper.
    void sweepTemporaries(const std::string& folder) noexcept;
    // Takes the folder of `identity` for this run alone; FolderInUse while another run has it.
    static void* holdFolder(const FolderIdentity& identity, const std::string& folder);

    DriveSource& m_source;
    void* m_file = nullptr;  // the open file's handle, or null
    std::size_t m_unit = 0;  // the open file's read unit: a whole number of sectors
    AlignedBuffer m_buffer;
    std::size_t m_bufferSize = 0;
    std::size_t m_bufferUnit = 0;
    unsigned m_tempCounter = 0;

    void* m_rescue = nullptr;  // the open rescue folder's handle, or null
    // What holds the folder for this run alone: a named semaphore of the folder's identity, taken.
    void* m_rescueHold = nullptr;
    std::string m_rescuePath;  // its drive path, ending with "\"
    FolderIdentity m_rescueIdentity;
    CopyCancel m_cancel;
    WindowsDigests m_digests;
};

}  // namespace velloran
