#pragma once

#include <string>
#include <string_view>

namespace velloran {

// Whether a name read from a disc can name an entry of its folder and nothing else: not empty,
// not "." or "..", no '/' and no NUL.
bool isSafeDiscName(std::string_view name);

// A time zone's offset from UTC in minutes as a descriptor's time ends: "+0900", "-0330".
std::string zoneText(int minutes);

}  // namespace velloran
