/*
 * Serves a disc image file as a SectorSource for tests. Sectors are read from the file with pread,
 * and sectors marked by failAt throw a planned PlatformError. Every sector asked for is counted,
 * so a test can check how often each one was read.
 */
#include "ImageSectorSource.h"

#include "platform/PlatformError.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace velloran::test {

// The sector count drops a trailing partial sector, so a file one byte short of two sectors counts
// as one.
ImageSectorSource::ImageSectorSource(const std::filesystem::path& image)
    : m_fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC)),
      m_sectors(static_cast<std::int64_t>(std::filesystem::file_size(image)) / DiscSectorSize)
{
    if (m_fd < 0)
        throw std::runtime_error("cannot open " + image.string());
}

ImageSectorSource::~ImageSectorSource() { ::close(m_fd); }

void ImageSectorSource::readSectors(std::int64_t first, std::int32_t count, char* buffer)
{
    for (std::int64_t sector = first; sector < first + count; ++sector) {
        // Counted before either failure check, so planned failures and reads past the end still
        // show in readsOf. A planned failure is checked before the range, so it wins over the
        // past-the-end error.
        ++m_reads[sector];
        if (const auto failing = m_failing.find(sector); failing != m_failing.end())
            throw PlatformError(failing->second, "planned bad sector");
        if (sector < 0 || sector >= m_sectors)
            throw PlatformError(ENXIO, "past the end of the image");
        // Sector `first` lands at buffer offset 0. With first 10, sector 12 lands two sectors in.
        // Sectors before a failing one are already copied when it throws.
        char* into = buffer + (sector - first) * DiscSectorSize;
        if (::pread(m_fd, into, DiscSectorSize, sector * DiscSectorSize) != DiscSectorSize)
            throw PlatformError(EIO, "short read");
    }
}

int ImageSectorSource::readsOf(std::int64_t sector) const
{
    const auto reads = m_reads.find(sector);
    return reads == m_reads.end() ? 0 : reads->second;
}

}  // namespace velloran::test
