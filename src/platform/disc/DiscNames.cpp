/*
 * Checks names read from a disc and writes zone offsets.
 */
#include "platform/disc/DiscNames.h"

#include <cstdio>
#include <cstdlib>

namespace velloran {

bool isSafeDiscName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string zoneText(int minutes)
{
    char text[8];
    // Example: -210 minutes gives "-0330"; the hours are kept to two digits.
    std::snprintf(text, sizeof text, "%c%02d%02d", minutes < 0 ? '-' : '+',
                  std::abs(minutes) / 60 % 100, std::abs(minutes) % 60);
    return text;
}

}  // namespace velloran
