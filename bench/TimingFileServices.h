#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/FileServices.h"

namespace velloran::bench {

// Forwards every operation to the real services, noting the first open() of a run (the listing
// has ended, reading begins) and what was read, so that a run's parts can be timed and checked.
class TimingFileServices : public FileServices {
public:
    using Clock = std::chrono::steady_clock;

    explicit TimingFileServices(FileServices& inner);

    // Starts a new run; `afterFirstOpen` (may be empty) runs once the run's first open is done.
    void reset(std::function<void()> afterFirstOpen = {});
    std::optional<Clock::time_point> firstOpen() const { return m_firstOpen; }
    std::int64_t opens() const { return m_opens; }
    std::int64_t bytesRead() const { return m_bytesRead; }

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::vector<DriveInfo> drives() override;
    std::int64_t filesInFolder(const std::string& folder) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder,
                  bool overwrite) override;
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;

private:
    FileServices& m_inner;
    std::function<void()> m_afterFirstOpen;
    std::optional<Clock::time_point> m_firstOpen;
    std::int64_t m_opens = 0;
    std::int64_t m_bytesRead = 0;
};

}  // namespace velloran::bench
