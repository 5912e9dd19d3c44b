#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

#include "platform/WindowServices.h"

namespace velloran {

// Runs a check on a std::jthread of its own, detached, and hands its end back to the window's
// thread as a queued call on `context`; once the launcher is gone (the window with it), nothing is
// handed back.
class QtRunLauncher : public RunLauncher {
public:
    explicit QtRunLauncher(QObject* context);
    ~QtRunLauncher() override;
    QtRunLauncher(const QtRunLauncher&) = delete;
    QtRunLauncher& operator=(const QtRunLauncher&) = delete;

    void launch(std::function<void()> run, std::function<void()> ended) override;
    // Run on the window's thread as each run is launched: the window starts watching it.
    void setLaunchHandler(std::function<void()> handler) { m_launched = std::move(handler); }

private:
    // Shared with the runs' threads, which may outlive the window.
    struct Link {
        std::mutex mutex;
        QObject* context = nullptr;  // null once the launcher has gone
    };
    std::shared_ptr<Link> m_link = std::make_shared<Link>();
    std::function<void()> m_launched;
};

}  // namespace velloran
