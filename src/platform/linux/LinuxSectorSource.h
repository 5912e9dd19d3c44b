#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/disc/SectorSource.h"
#include "platform/linux/AlignedBuffer.h"
#include "platform/linux/Fd.h"

namespace velloran {

// A disc read sector by sector from its block device (/dev/sr0, a loop device) or from an image
// file, with O_DIRECT into aligned memory, so that the kernel's cache and read-ahead neither
// hide a bad sector nor read it again: each sector asked for is read once per read, and a failed
// read fails for exactly the sectors asked for. An image on a file system that refuses O_DIRECT
// (tmpfs) is read through the cache, its pages dropped when it is opened: an image is no medium.
// Used by one thread at a time.
class LinuxSectorSource final : public SectorSource {
public:
    // Opens `path` read-only; throws PlatformError for anything but a block device or a regular
    // file, and when it cannot be opened.
    explicit LinuxSectorSource(const std::string& path);
    LinuxSectorSource(const LinuxSectorSource&) = delete;
    LinuxSectorSource& operator=(const LinuxSectorSource&) = delete;

    void readSectors(std::int64_t first, std::int32_t count, char* buffer) override;
    std::int64_t sectorCount() const override { return m_sectors; }

    bool isDevice() const { return m_device; }
    // False for an image read through the cache.
    bool isDirect() const { return m_direct; }
    // What memory a read straight into the caller's buffer needs; a buffer that is not so
    // aligned is read through one of the source's own.
    std::size_t memoryAlignment() const { return m_alignment; }

    // The first sector of the newest session of the disc in the optical drive `fd` (the drive's
    // table of contents); 0 for anything else, loop devices included.
    static std::int64_t newestSessionStart(int fd);
    std::int64_t newestSessionStart() const { return newestSessionStart(m_fd.get()); }

private:
    void readInto(std::int64_t first, std::int32_t count, char* buffer);

    std::string m_path;
    Fd m_fd;
    bool m_device = false;
    bool m_direct = true;
    std::size_t m_alignment = 4096;
    std::int64_t m_sectors = 0;
    AlignedBuffer m_bounce;
};

}  // namespace velloran
