#include "platform/disc/DiscVolume.h"

#include "platform/PlatformError.h"
#include "platform/disc/IsoVolume.h"
#include "platform/disc/SectorCache.h"
#include "platform/disc/UdfVolume.h"

#include <cerrno>

namespace velloran {

DiscVolume readDiscVolume(SectorSource& source, std::int64_t sessionStart)
{
    SectorCache cache(source);
    // A bridge disc's UDF names are the ones its makers meant.
    if (auto volume = readUdfVolume(cache))
        return std::move(*volume);
    // A bridge disc whose UDF descriptors cannot be read is read through ISO 9660; the
    // sectors that failed are still the disc's own, and damaged.
    const std::vector<DiscExtent> udfFailures = cache.failedSectors();
    if (auto volume = readIsoVolume(cache, sessionStart)) {
        volume->structures.insert(volume->structures.end(), udfFailures.begin(), udfFailures.end());
        return std::move(*volume);
    }
    if (cache.firstError() != 0)
        throw PlatformError(cache.firstError(), "the disc's volume descriptors cannot be read");
    throw PlatformError(EMEDIUMTYPE, "no ISO 9660 or UDF volume");
}

}  // namespace velloran
