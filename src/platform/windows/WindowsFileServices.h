#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/windows/DriveSource.h"

namespace velloran {

// The file services on the Win32 wide-character API. Failure codes are GetLastError values.
// Only regular files and real folders are ever listed or opened: an entry that is a reparse point
// (symbolic link, junction, mount point) is neither listed nor opened nor followed. Reads bypass
// the system cache (FILE_FLAG_NO_BUFFERING) through a sector-aligned buffer, so a check reads the
// disc rather than memory.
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
    struct AlignedFree {
        void operator()(char* memory) const noexcept;
    };
    using AlignedBuffer = std::unique_ptr<char, AlignedFree>;

    // A buffer of at least `size` bytes aligned to `unit`, kept for the next call.
    char* readBuffer(std::size_t size, std::size_t unit);

    DriveSource& m_source;
    void* m_file = nullptr;  // the open file's handle, or null
    std::size_t m_unit = 0;  // the open file's read unit: a whole number of sectors
    AlignedBuffer m_buffer;
    std::size_t m_bufferSize = 0;
    std::size_t m_bufferUnit = 0;
    unsigned m_tempCounter = 0;
};

}  // namespace velloran
