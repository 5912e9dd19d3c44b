/*
 * SIGTERM, SIGINT and SIGHUP each write one byte to a nonblocking socket pair, and a
 * QSocketNotifier on the other end calls quit on the event loop's thread. The destructor restores
 * default handling before closing the sockets. On Windows both do nothing.
 */
#include "platform/qt/QuitOnSignals.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velloran {

#ifndef _WIN32
namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler

void onSignal(int /*signal*/)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = 1;
    // Nothing else is safe here; a full socket already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit) : m_quit(std::move(quit))
{
    // If the pair cannot be made, no handler is installed and m_notifier stays empty, so the
    // destructor returns early.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // Drains every queued byte, so signals already waiting give one quit call; the loop ends
        // when the nonblocking socket is empty.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (m_quit)
            m_quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : Signals)
        ::signal(signal, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
#else
QuitOnSignals::QuitOnSignals(std::function<void()> quit) : m_quit(std::move(quit)) {}
QuitOnSignals::~QuitOnSignals() = default;
#endif

}  // namespace velloran
