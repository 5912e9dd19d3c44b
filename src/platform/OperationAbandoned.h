#pragma once

#include <cerrno>

#include "platform/PlatformError.h"

namespace velloran {

// A file operation whose wait was given up (an abort, or the program closing). The operation may
// still be running; it is cleaned up when it returns, and nothing it returns reaches the caller.
// A PlatformError, so a caller that knows nothing of abandoning still copes with it as a failure.
class OperationAbandoned : public PlatformError {
public:
    OperationAbandoned() : PlatformError(ECANCELED, "operation abandoned") {}
};

}  // namespace velloran
