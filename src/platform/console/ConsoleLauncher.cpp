#include "platform/console/ConsoleLauncher.h"

#include <thread>
#include <utility>

namespace velloran {

ConsoleLauncher::~ConsoleLauncher()
{
    // A run that returned is only ending its thread: waiting for that lets what the thread keeps
    // to itself (the digests' per-thread state) go before the program ends. A read stuck in the
    // kernel may hold a run after the program has given it up: that thread is not waited for.
    for (Launched& launched : m_launched) {
        if (launched.returned->load())
            launched.thread.join();
        else
            launched.thread.detach();
    }
}

void ConsoleLauncher::launch(std::function<void()> run, std::function<void()> ended)
{
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread thread(
        [back = m_handedBack, run = std::move(run), ended = std::move(ended), returned]() mutable {
            run();
            returned->store(true);
            {
                const std::lock_guard lock(back->mutex);
                back->queue.push_back(std::move(ended));
            }
            back->arrived.notify_all();
        });
    m_launched.push_back({std::move(thread), std::move(returned)});
}

void ConsoleLauncher::waitWhile(const std::function<bool()>& going,
                                const std::function<void()>& poll,
                                std::chrono::milliseconds pollEvery)
{
    while (going()) {
        std::deque<std::function<void()>> ready;
        {
            std::unique_lock lock(m_handedBack->mutex);
            m_handedBack->arrived.wait_for(lock, pollEvery,
                                           [&] { return !m_handedBack->queue.empty(); });
            ready.swap(m_handedBack->queue);
        }
        for (const auto& work : ready)
            work();
        poll();
    }
}

}  // namespace velloran
