#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console/ConsoleSystem.h"

namespace velloran {
namespace {

volatile std::sig_atomic_t interruptSeen = 0;

extern "C" void onInterrupt(int /*signal*/) { interruptSeen = 1; }

}  // namespace

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int terminalColumns(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1;
    return 79;
}

bool streamIsOpen(std::FILE* stream) { return ::fcntl(::fileno(stream), F_GETFD) != -1; }

int streamFailureCode() { return errno != 0 ? errno : EIO; }

int closedStreamCode() { return EBADF; }

// SA_RESETHAND: a second Ctrl+C ends the program. SA_RESTART: a read or copy restarts after the
// handler, so a signal never turns into a failed read.
void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return interruptSeen != 0; }

std::string systemMessage(int code) { return std::strerror(code); }

}  // namespace velloran
