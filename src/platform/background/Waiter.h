#pragma once

namespace velloran {

// How a caller of BackgroundFileServices spends the time while its operation runs on the worker.
// Both are called on the calling thread only.
class Waiter {
public:
    virtual ~Waiter() = default;

    // Called once per wait slice (BackgroundFileServices::Slice) while an operation is still
    // running: a window runs its pending events here, a console checks for an interrupt. May
    // call into the file services again (a nested call waits behind the running operation).
    virtual void whileWaiting() = 0;

    // Asked after each whileWaiting(): true gives the wait up (the operation throws
    // OperationAbandoned), for an abort or the program closing. Also asked before reading ahead
    // of the caller: nothing new is read for a caller that is giving up.
    virtual bool abandonWait() = 0;

    // Called when the worker has just set off on a stretch of reading ahead (the caller took the
    // first block of a new read-ahead, and more blocks follow): work the caller does now runs
    // beside that reading instead of holding up the next file. A window paints a due frame here.
    virtual void readingAhead() {}
};

}  // namespace velloran
