#pragma once

#include <cstdint>

namespace velloran {

// Optical discs and their images are read in whole sectors of this size.
inline constexpr std::int64_t DiscSectorSize = 2048;

// A disc or disc image read sector by sector, straight from the medium.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    // Reads `count` whole sectors from sector `first` into `buffer` (count * 2048 bytes, any
    // alignment). Throws PlatformError with the errno on failure; EIO, ENODATA and EILSEQ mean
    // an unreadable sector.
    virtual void readSectors(std::int64_t first, std::int32_t count, char* buffer) = 0;
    // The size of the disc or image in whole sectors.
    virtual std::int64_t sectorCount() const = 0;
};

}  // namespace velloran
