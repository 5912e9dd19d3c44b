#pragma once

#include "platform/disc/DiscVolume.h"
#include "platform/disc/SectorCache.h"

#include <cstdint>
#include <optional>

namespace velloran {

// The ISO 9660 volume of the session starting at `sessionStart`, with Rock Ridge names where
// there are, else Joliet's, else the plain ones; nothing when no volume can be read from there
// (the cache then knows whether a read failed).
std::optional<DiscVolume> readIsoVolume(SectorCache& cache, std::int64_t sessionStart);

}  // namespace velloran
