#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeLog.h"
#include "platform/CopyCancel.h"
#include "platform/FileServices.h"

namespace velloran::fakes {

// An in-memory tree of drives, folders and files. Any operation can be made to fail with a code
// at a chosen path, reads at a chosen byte range, and a listing entry by entry. A copy written
// piece by piece appears at its path only when finished; one dropped is logged as
// "dropCopy <path>".
class FakeFileServices : public FileServices {
public:
    enum class Op {
        ListFolder,
        VolumeLabel,
        FileSize,
        Open,
        Read,
        Close,
        Drives,
        FilesInFolder,
        FolderIdentity,
        OpenRescueFolder,
        CloseRescueFolder,
        CreateFolder,
        CopyFile,
        ReadFile,
        EntryAt,
        ReadSmallFile,
        WriteFile,
        AppendFile,
        RemoveFile,
        DigestFile,
        StartCopy,
        ReopenCopy,
        WriteCopy,   // a CopyWriter's write, by the copy's path
        FinishCopy,  // a CopyWriter's finish, by the copy's path
        Subfolders,
        CurrentFolder,
        OpenImage  // by the image's file
    };
    // How a failed entry is listed: with its kind (only its name is the trouble), or as Unknown
    // (it could not be examined at all).
    enum class FailedEntry { KindKept, KindUnknown };

    explicit FakeFileServices(FakeLog* log = nullptr) : m_log(log) {}

    // Drives, in service order. A drive without a disc fails its listings with `noDiscCode`.
    void addDrive(char letter, DriveType type, bool hasDisc = true, std::string label = {});
    // The drive and everything on it go, as when a disc image is unmounted.
    void removeDrive(char letter);
    // A disc image file that openImage() makes the optical drive `letter`, labelled `label`; any
    // other file holds no volume.
    void addImage(const std::string& file, char letter, std::string label);
    // Folders end with "\"; parents are created as needed. Entries keep insertion order.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, std::int64_t size);
    // A file whose reads give these bytes (other files read as zeros).
    void addFile(const std::string& path, std::string content);
    // Makes operation `op` fail with `code` whenever its path argument equals `path` ("" matches
    // any path). `times` < 0: always.
    void failOn(Op op, const std::string& path, int code, int times = -1);
    // Reads of `path` that overlap bytes [first, last] fail with `code`.
    void failRead(const std::string& path, std::int64_t first, std::int64_t last, int code);
    // What modifiedTime() tells while `path` is open (nothing until this is called; a file added
    // again loses it).
    void setModifiedTime(const std::string& path, std::int64_t seconds);
    // The file is now `size` bytes long, as one written to meanwhile: reads past it fail.
    void resizeFile(const std::string& path, std::int64_t size) { m_nodes.at(path).size = size; }
    // What discIdentity() tells: a disc read sector by sector ("" by default, as through a file
    // system).
    void setDiscIdentity(std::string identity) { m_discIdentity = std::move(identity); }
    // Reads of `path` fail no more: the same disc in a better drive.
    void healReads(const std::string& path);
    void clearReads() { m_reads.clear(); }
    // The entry `path` (a file, or a folder with or without its closing "\") is listed as
    // unusable with `code`; the rest of its folder's listing stands.
    void failEntry(const std::string& path, int code, FailedEntry how = FailedEntry::KindKept);
    // The listing of `folder` breaks off with `code` after its first `entries` entries.
    void breakListing(const std::string& folder, std::size_t entries, int code);
    // Another run (another process) holds the rescue folder `folder` until release: opening it
    // as a rescue folder throws FolderInUse.
    void holdFolderElsewhere(const std::string& folder) { m_heldElsewhere = folder; }
    void releaseFolderElsewhere() { m_heldElsewhere.reset(); }
    // Called before every operation, with its log text; may change the tree or settings.
    std::function<void(const std::string&)> beforeOp;

    bool exists(const std::string& path) const { return m_nodes.count(path) > 0; }
    bool isOpen() const { return m_openPath.has_value(); }
    const std::optional<std::string>& openRescueFolderPath() const { return m_rescueFolder; }
    const std::vector<std::pair<std::string, std::string>>& copies() const { return m_copies; }
    std::vector<std::string> reads() const { return m_reads; }
    int noDiscCode = 123;
    // The checksums runs verify with; null: none, as on a platform without them.
    const DigestMaker* digestMaker = nullptr;
    const DigestMaker* digests() const override { return digestMaker; }

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::optional<std::int64_t> modifiedTime() override;
    std::optional<std::int64_t> openSize() override;
    std::string discIdentity() override { return m_discIdentity; }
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
    std::optional<std::string> openImage(const std::string& file) override;

private:
    class Writer;
    struct Node {
        bool folder = false;
        std::int64_t size = 0;
        std::uint64_t id = 0;  // its identity; a node put again at a path gets a new one
        std::vector<std::string> children;  // names, in insertion order
        std::string content;                // "" reads as zeros
        std::optional<std::int64_t> modified;
    };
    struct Failure {
        Op op;
        std::string path;
        int code;
        int times;
    };
    struct ReadFailure {
        std::string path;
        std::int64_t first, last;
        int code;
    };
    struct EntryFailure {
        int code;
        FailedEntry how;
    };
    struct BrokenListing {
        std::size_t entries;
        int code;
    };
    std::string m_discIdentity;
    struct Drive {
        char letter;
        DriveType type;
        bool hasDisc;
        std::string label;
    };

    void note(Op op, const std::string& path, const std::string& text);
    void addNode(const std::string& path, Node node);
    // The drive of `path`, after checking that it holds a disc.
    const Drive& readyDrive(const std::string& path) const;
    const Node& folderNode(const std::string& folder) const;
    // As the real services: writes go only beneath the open rescue folder (EBADF when none is
    // open, EXDEV outside it).
    void requireInsideRescueFolder(const std::string& folder) const;
    bool isFolder(const std::string& pathWithoutSeparator) const;
    // What readFile() and readSmallFile() give.
    std::optional<std::string> contentAt(const std::string& path, std::size_t limit) const;

    FakeLog* m_log;
    std::vector<Drive> m_drives;
    std::map<std::string, Node> m_nodes;
    std::vector<Failure> m_failures;
    std::vector<ReadFailure> m_readFailures;
    std::map<std::string, EntryFailure> m_entryFailures;        // by path without closing "\"
    std::map<std::string, BrokenListing> m_brokenListings;      // by folder
    std::vector<std::pair<std::string, std::string>> m_copies;  // (source, destination file)
    std::vector<std::string> m_reads;
    std::map<std::string, std::pair<char, std::string>> m_images;  // file -> (letter, label)

    std::optional<std::string> m_openPath;
    std::optional<std::string> m_rescueFolder;
    std::optional<std::string> m_heldElsewhere;
    std::uint64_t m_lastId = 0;
    std::unique_ptr<CopyCancel> m_cancel =
        std::make_unique<CopyCancel>();  // keeps the fake movable
};

}  // namespace velloran::fakes
