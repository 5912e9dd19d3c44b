#pragma once

#include "platform/disc/SectorSource.h"

#include <cstdint>
#include <filesystem>
#include <map>

namespace velloran::test {

// An image file read sector by sector, with sectors that fail as a damaged disc's would.
class ImageSectorSource : public SectorSource {
public:
    explicit ImageSectorSource(const std::filesystem::path& image);
    ~ImageSectorSource() override;
    ImageSectorSource(const ImageSectorSource&) = delete;
    ImageSectorSource& operator=(const ImageSectorSource&) = delete;

    void failAt(std::int64_t sector, int error) { m_failing[sector] = error; }

    void readSectors(std::int64_t first, std::int32_t count, char* buffer) override;
    std::int64_t sectorCount() const override { return m_sectors; }

    // How often sector `sector` was asked for.
    int readsOf(std::int64_t sector) const;

private:
    int m_fd = -1;
    std::int64_t m_sectors = 0;
    std::map<std::int64_t, int> m_failing;
    std::map<std::int64_t, int> m_reads;
};

}  // namespace velloran::test
