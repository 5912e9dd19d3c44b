#include "platform/qt/QtTaskRunner.h"

#include <utility>

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace velloran {

QtTaskRunner::QtTaskRunner(QObject* context)
    : m_context(context),
      // Left to the end of the process on purpose: QThreadPool's destructor would wait for a
      // question stuck on a drive.
      m_pool(new QThreadPool)
{
    // Each question gets a thread: one stuck on a drive holds up no other.
    m_pool->setMaxThreadCount(8);
    m_pool->setExpiryTimeout(5000);
}

void QtTaskRunner::runAside(std::function<void()> work, std::function<void()> then)
{
    m_inFlight->fetch_add(1);
    auto* watcher = new QFutureWatcher<void>(m_context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then();
                     });
    watcher->setFuture(
        QtConcurrent::run(m_pool, [work = std::move(work), inFlight = m_inFlight] {
            struct Back {
                std::atomic<int>& count;
                ~Back() { count.fetch_sub(1); }
            } back{*inFlight};
            work();
        }));
}

}  // namespace velloran
