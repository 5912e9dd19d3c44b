#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QObject>

#include "platform/WindowServices.h"

class QThreadPool;

namespace velloran {

// Runs the window's questions on a pool of threads of its own, and their continuations on the
// window's thread through a future watcher owned by `context`: when the context goes, no
// continuation runs. The pool is never waited for, not even at exit: a question a drive holds up
// must not keep a closed program alive (see inFlight()).
class QtTaskRunner : public TaskRunner {
public:
    explicit QtTaskRunner(QObject* context);

    void runAside(std::function<void()> work, std::function<void()> then) override;

    // How many questions have not yet come back from their drives.
    int inFlight() const { return m_inFlight->load(); }

private:
    QObject* m_context;
    QThreadPool* m_pool;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velloran
