#pragma once

#include "platform/disc/DiscVolume.h"
#include "platform/disc/SectorCache.h"

#include <optional>

namespace velloran {

// The UDF volume of the disc (1.02 to 2.60, the metadata partition too); nothing when the disc
// has none that can be read.
std::optional<DiscVolume> readUdfVolume(SectorCache& cache);

}  // namespace velloran
