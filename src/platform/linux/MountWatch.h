#pragma once

namespace velloran {

// Tells cheaply whether a mount table may have changed, so that drive paths can follow mounts
// without reading the table at every use.
class MountWatch {
public:
    virtual ~MountWatch() = default;
    // True when the table may have changed since the last call (a false alarm costs one more
    // reading); the first call after construction says true. Never blocks.
    virtual bool changed() = 0;
};

}  // namespace velloran
