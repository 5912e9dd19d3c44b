#pragma once

#include <atomic>
#include <functional>

#include <QObject>

#include "platform/WindowServices.h"

namespace velloran {

// Runs the window's questions on a pool of threads kept for them, and their continuations on the
// window's thread through a future watcher owned by `context`: when the context goes, no
// continuation runs. The pool is never waited for, not even at exit: a question a drive holds up
// must not keep a closed program alive (see inFlight()).
class QtTaskRunner : public TaskRunner {
public:
    explicit QtTaskRunner(QObject* context) : m_context(context) {}

    void runAside(std::function<void()> work, std::function<void()> then) override;

    // How many questions of any runner have not yet come back from their drives.
    static int inFlight() { return s_inFlight.load(); }

private:
    QObject* m_context;
    static std::atomic<int> s_inFlight;
};

}  // namespace velloran
