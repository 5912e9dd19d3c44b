#include "Interrupt.h"

#include <csignal>

namespace velloran::bench {

namespace {

// A signal handler can only set a flag; everything else happens at the check points.
volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int) { g_interrupted = 1; }

}  // namespace

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool interrupted() { return g_interrupted != 0; }

void throwIfInterrupted()
{
    if (interrupted())
        throw Interrupted{};
}

}  // namespace velloran::bench
