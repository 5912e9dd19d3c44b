#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/FileServices.h"

namespace velloran::bench {

// Forwards to the real catalogue, except that once armed, the volume label of one drive takes
// `hold` (or until release()), as a drive spinning up a scratched disc holds the label's read.
// Safe from any thread, as the catalogue it wraps.
class SlowLabelCatalogue : public DriveCatalogue {
public:
    SlowLabelCatalogue(DriveCatalogue& inner, std::string root, std::chrono::milliseconds hold);

    void arm();
    void release();

    std::vector<DriveInfo> drives() override;
    std::string volumeLabel(const std::string& root) override;
    std::vector<std::string> filesInFolder(const std::string& folder) override;
    std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;

private:
    DriveCatalogue& m_inner;
    const std::string m_root;
    const std::chrono::milliseconds m_hold;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_armed = false;
    bool m_release = false;
};

}  // namespace velloran::bench
