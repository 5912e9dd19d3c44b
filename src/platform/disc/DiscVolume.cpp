#include "platform/disc/DiscVolume.h"

#include "platform/PlatformError.h"

#include <cerrno>

namespace velloran {

DiscVolume readDiscVolume(SectorSource& /*source*/, std::int64_t /*sessionStart*/)
{
    throw PlatformError(EMEDIUMTYPE, "no ISO 9660 or UDF volume");
}

}  // namespace velloran
