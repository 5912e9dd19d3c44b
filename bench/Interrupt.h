#pragma once

namespace velloran::bench {

// Ctrl-C or SIGTERM: the bench stops at its next check point and still removes its trees.
// A second signal kills it at once.
void installInterruptHandlers();
bool interrupted();
// Throws Interrupted when a signal has come.
void throwIfInterrupted();

struct Interrupted {};

}  // namespace velloran::bench
