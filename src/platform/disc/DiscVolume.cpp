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
    if (auto volume = readIsoVolume(cache, sessionStart))
        return std::move(*volume);
    if (cache.firstError() != 0)
        throw PlatformError(cache.firstError(), "the disc's volume descriptors cannot be read");
    throw PlatformError(EMEDIUMTYPE, "no ISO 9660 or UDF volume");
}

}  // namespace velloran
