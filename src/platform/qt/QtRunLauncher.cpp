#include "platform/qt/QtRunLauncher.h"

#include <thread>
#include <utility>

namespace velloran {

QtRunLauncher::QtRunLauncher(QObject* context) { m_link->context = context; }

QtRunLauncher::~QtRunLauncher()
{
    const std::lock_guard lock(m_link->mutex);
    m_link->context = nullptr;
}

void QtRunLauncher::launch(std::function<void()> run, std::function<void()> ended)
{
    if (m_launched)
        m_launched();
    // Detached: a read stuck in the kernel may hold the thread long after the run was given up,
    // and nothing ever waits for it.
    std::jthread([link = m_link, run = std::move(run), ended = std::move(ended)]() mutable {
        run();
        // Held while the call is queued: the context cannot go meanwhile, and a queued call to
        // an object that goes later is dropped with it.
        const std::lock_guard lock(link->mutex);
        if (link->context)
            QMetaObject::invokeMethod(link->context, std::move(ended), Qt::QueuedConnection);
    }).detach();
}

}  // namespace velloran
