#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velloran {

// SIGTERM, SIGINT and SIGHUP end the program as its quit command does. The handler only writes a
// byte to a socket pair; the event loop reads it and calls `quit` on the window's thread. One
// instance at a time; on systems without these signals it does nothing.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> quit);
    ~QuitOnSignals();

    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    std::function<void()> m_quit;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace velloran
