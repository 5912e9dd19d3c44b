/*
 * Declares a FileServices that holds a reference to another FileServices and forwards every
 * operation to it. Its one switch of its own is withoutDigests, which makes digests() report none.
 * Benchmark layers derive from it, override the calls they observe and reach the wrapped services
 * through inner().
 */
#pragma once

#include "platform/FileServices.h"

namespace velloran::bench {

// Hands every operation to `inner` unchanged, and a run the reader and the rescue target of its
// own that `inner` makes; the benchmark's layers override the few they watch.
class ForwardingFileServices : public FileServices {
public:
    // Holds a reference and owns nothing, so `inner` must outlive this object.
    explicit ForwardingFileServices(FileServices& inner) : m_inner(inner) {}

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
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
    const DigestMaker* digests() const override
    {
        // Read on each call, so the switch applies to every later request, not just to ones made
        // after construction.
        return m_withDigests ? m_inner.digests() : nullptr;
    }
    // Runs then verify nothing against the disc's checksum lists, as on a platform without them.
    void withoutDigests() { m_withDigests = false; }

protected:
    // For derived layers that need to call the wrapped services directly, bypassing their own
    // overrides.
    FileServices& inner() { return m_inner; }

private:
    FileServices& m_inner;
    // Starts true; only withoutDigests changes it, and nothing sets it back.
    bool m_withDigests = true;
};

}  // namespace velloran::bench
