#include "platform/console/ConsoleLauncher.h"

#include <thread>
#include <utility>

namespace velloran {

void ConsoleLauncher::launch(std::function<void()> run, std::function<void()> ended)
{
    // Detached: a read stuck in the kernel may hold it after the program has given it up.
    std::jthread([back = m_handedBack, run = std::move(run), ended = std::move(ended)]() mutable {
        run();
        {
            const std::lock_guard lock(back->mutex);
            back->queue.push_back(std::move(ended));
        }
        back->arrived.notify_all();
    }).detach();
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
