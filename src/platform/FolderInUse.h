#pragma once

#include <string>

#include "platform/PlatformError.h"

namespace velloran {

// The rescue folder is held by another run, of this program or another process: one run at a
// time writes into a folder, or the copies of one would replace those of the other.
class FolderInUse : public PlatformError {
public:
    explicit FolderInUse(int code, const std::string& folder)
        : PlatformError(code, "the rescue folder is in use by another run: " + folder)
    {}
};

}  // namespace velloran
