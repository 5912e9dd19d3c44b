#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WindowServices.h"

namespace velloran {

// Runs a run on a thread of its own for the command line, whose main thread stands for the
// window's: it waits in waitWhile(), polling for Ctrl+C, and runs what the run's thread hands
// back there.
class ConsoleLauncher : public RunLauncher {
public:
    ConsoleLauncher() = default;
    ConsoleLauncher(const ConsoleLauncher&) = delete;
    ConsoleLauncher& operator=(const ConsoleLauncher&) = delete;
    // Waits for the threads of the runs that returned; a run still held by a stuck read is left
    // to the kernel.
    ~ConsoleLauncher() override;

    void launch(std::function<void()> run, std::function<void()> ended) override;

    // On the main thread: until `going` turns false, runs what was handed back and calls `poll`
    // at least every `pollEvery`.
    void waitWhile(const std::function<bool()>& going, const std::function<void()>& poll,
                   std::chrono::milliseconds pollEvery);

private:
    // Shared with the runs' threads, which may outlive the launcher.
    struct HandedBack {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::function<void()>> queue;  // guarded by mutex
    };
    std::shared_ptr<HandedBack> m_handedBack = std::make_shared<HandedBack>();
    struct Launched {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> returned;
    };
    std::vector<Launched> m_launched;
};

}  // namespace velloran
