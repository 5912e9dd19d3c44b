#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakeLog.h"
#include "platform/FileServices.h"

namespace velloran::fakes {

// An in-memory tree of drives, folders and files. Any operation can be made to fail with a code
// at a chosen path, and reads at a chosen byte range.
class FakeFileServices : public FileServices {
public:
    enum class Op { FirstEntry, NextEntry, Attributes, FileLength, Open, Read, Close, Drives,
                    FilesInFolder, CreateFolder, CopyFile, Subfolders, CurrentFolder };

    explicit FakeFileServices(FakeLog* log = nullptr) : m_log(log) {}

    // Drives, in service order. A drive without a disc fails every listing with `noDiscCode`.
    void addDrive(char letter, int type, bool hasDisc = true, std::string label = {});
    // Folders end with "\"; parents are created as needed. Entries keep insertion order.
    void addFolder(const std::string& path, int attributes = AttrDirectory);
    void addFile(const std::string& path, std::int64_t size, int attributes = 0);
    // Makes operation `op` fail with `code` whenever its path argument equals `path` (for
    // NextEntry: the pass's folder; "" matches any path). `times` < 0: always.
    void failOn(Op op, const std::string& path, int code, int times = -1);
    // Reads of `path` that overlap bytes [first, last] fail with `code`.
    void failRead(const std::string& path, std::int64_t first, std::int64_t last, int code);
    // The entry at position `index` of the pass over `folder` with `mask` fails alone: the
    // pass goes on after it (a name the platform cannot write).
    void failEntry(const std::string& folder, int mask, int index, int code);
    // Called before every operation, with its log text; may change the tree or settings.
    std::function<void(const std::string&)> beforeOp;

    bool exists(const std::string& path) const { return m_nodes.count(path) > 0; }
    bool isOpen() const { return m_openPath.has_value(); }
    const std::vector<std::pair<std::string, std::string>>& copies() const { return m_copies; }
    std::vector<std::string> reads() const { return m_reads; }
    int noDiscCode = 123;

    std::string firstEntry(const std::string& folder, int mask) override;
    std::string nextEntry() override;
    int attributes(const std::string& path) override;
    std::int64_t fileLength(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::vector<DriveInfo> drives() override;
    std::int64_t filesInFolder(const std::string& folder) override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder,
                  bool overwrite) override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;

private:
    struct Node {
        bool folder = false;
        std::int64_t size = 0;
        int attributes = 0;
        std::vector<std::string> children;  // names, in insertion order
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
        std::string folder;
        int mask;
        int index;
        int code;
    };
    struct Drive {
        char letter;
        int type;
        bool hasDisc;
        std::string label;
    };

    void note(Op op, const std::string& path, const std::string& text);
    void addNode(const std::string& path, Node node);
    const Drive* driveOf(const std::string& path) const;
    bool isFolder(const std::string& pathWithoutSeparator) const;
    std::string nextOfPass();

    FakeLog* m_log;
    std::vector<Drive> m_drives;
    std::map<std::string, Node> m_nodes;
    std::vector<Failure> m_failures;
    std::vector<ReadFailure> m_readFailures;
    std::vector<EntryFailure> m_entryFailures;
    std::vector<std::pair<std::string, std::string>> m_copies;  // (source, destination file)
    std::vector<std::string> m_reads;

    // The pass in progress.
    std::string m_passFolder;
    int m_passMask = 0;
    std::vector<std::string> m_passNames;
    std::size_t m_passPos = 0;
    int m_passIndex = 0;

    std::optional<std::string> m_openPath;
};

}  // namespace velloran::fakes
