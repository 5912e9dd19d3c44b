#pragma once

#include <optional>
#include <string>

#include "platform/FileServices.h"

namespace velloran {

// Why `folder` cannot take rescue copies, as the message the user is shown; nothing when it can.
// Copies replace files of the same name, so only a chosen, empty folder is safe to rescue into.
std::optional<std::string> rescueFolderRefusal(FileServices& files, const std::string& folder);

}  // namespace velloran
