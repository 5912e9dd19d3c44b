#include "Pacer.h"

#include <algorithm>
#include <cmath>

namespace faultfs {
namespace {

// Rounded up, so that a paced read never comes early. long double holds bytes * 1e9 exactly for
// any read FUSE sends, where 64-bit integers would overflow for fast rates.
std::chrono::nanoseconds transferTime(std::uint64_t bytes, std::uint64_t rate)
{
    const long double ns =
        std::ceil(static_cast<long double>(bytes) * 1e9L / static_cast<long double>(rate));
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(ns));
}

}  // namespace

std::chrono::nanoseconds Pacer::admit(std::chrono::nanoseconds now, std::uint64_t bytes,
                                      std::uint64_t rate)
{
    if (rate == 0)
        return std::chrono::nanoseconds(0);
    // Starting this far back lets an idle drive serve one burst at once, and no more.
    const std::chrono::nanoseconds earliest = now - transferTime(BurstBytes, rate);
    const std::chrono::nanoseconds start = m_finish ? std::max(*m_finish, earliest) : earliest;
    m_finish = start + transferTime(bytes, rate);
    return std::max(*m_finish - now, std::chrono::nanoseconds(0));
}

}  // namespace faultfs
