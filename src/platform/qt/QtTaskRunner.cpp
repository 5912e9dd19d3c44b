#include "platform/qt/QtTaskRunner.h"

#include <utility>

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace velloran {

namespace {
// Left to the end of the process on purpose: QThreadPool's destructor would wait for a question
// stuck on a drive.
QThreadPool& questionPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        // A thread each: one question stuck on a drive holds up no other.
        made->setMaxThreadCount(8);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}
}  // namespace

std::atomic<int> QtTaskRunner::s_inFlight{0};

void QtTaskRunner::runAside(std::function<void()> work, std::function<void()> then)
{
    s_inFlight.fetch_add(1);
    auto* watcher = new QFutureWatcher<void>(m_context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then();
                     });
    watcher->setFuture(QtConcurrent::run(&questionPool(), [work = std::move(work)] {
        struct Back {
            ~Back() { s_inFlight.fetch_sub(1); }
        } back;
        work();
    }));
}

}  // namespace velloran
