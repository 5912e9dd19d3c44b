#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/FileServices.h"
#include "platform/linux/Fd.h"
#include "platform/linux/VolumeDiscReader.h"

namespace velloran {

class LinuxFileServices;

// A disc reader on Linux with an open file and a scratch buffer of its own, its paths resolved by
// the services that made it, which must outlive it. Used by one thread at a time; other readers
// and the services' catalogue may run beside it. Destroying it closes its file.
//
// A read check reads the medium. A disc the services read sector by sector is read by a
// VolumeDiscReader of this reader's own, its volume read from the disc at its first use. Any
// other: the file is opened O_NOFOLLOW (regular files only), its cached pages are dropped before
// the first block, and a block is read by pread to its last byte.
class LinuxDiscReader final : public DiscReader {
public:
    explicit LinuxDiscReader(LinuxFileServices& services);
    LinuxDiscReader(const LinuxDiscReader&) = delete;
    LinuxDiscReader& operator=(const LinuxDiscReader&) = delete;

    FolderListing listFolder(const std::string& folder) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::optional<std::int64_t> modifiedTime() override;
    std::optional<std::int64_t> openSize() override;
    std::string discIdentity() override;

private:
    // The volume reader for the disc of `path`; null when it is read through its file system.
    VolumeDiscReader* volumeFor(const std::string& path);
    // The open file's status; throws when none is open or it cannot be asked.
    struct stat openStatus() const;

    LinuxFileServices& m_services;
    Fd m_file;
    // Where a read that drops its bytes puts them: it grows to the largest block asked for.
    std::vector<char> m_scratch;
    std::unique_ptr<VolumeDiscReader> m_volume;
    std::string m_volumeSource;  // the device or image m_volume reads
    char m_volumeDrive = 0;
    bool m_volumeOpen = false;  // the open file is m_volume's
};

}  // namespace velloran
