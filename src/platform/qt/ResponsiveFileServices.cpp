#include "platform/qt/ResponsiveFileServices.h"

#include <ctime>
#include <type_traits>

#include <QCoreApplication>

namespace velloran {

namespace {
// The fast path runs once per block, over a million times per disc: a coarse clock costs a few
// nanoseconds, and its few milliseconds of resolution are plenty beside the slow threshold.
std::chrono::nanoseconds coarseNow() noexcept
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#else
    // Windows has no coarse clock; its steady clock is cheap enough.
    return std::chrono::steady_clock::now().time_since_epoch();
#endif
}
}  // namespace

ResponsiveFileServices::ResponsiveFileServices(FileServices& inner) : m_inner(inner) {}

ResponsiveFileServices::~ResponsiveFileServices()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_jobMutex);
        m_stopping = true;
    }
    m_jobPosted.notify_one();
    m_worker.join();
}

template <class Operation> auto ResponsiveFileServices::locked(Operation&& operation)
{
    // With nothing in flight the worker is idle (its last job was handed back under
    // m_jobMutex), so the calling thread has `inner` to itself.
    if (!m_inFlight)
        return operation();
    std::lock_guard lock(m_innerMutex);
    return operation();
}

template <class Operation> void ResponsiveFileServices::timed(Operation&& operation)
{
    if (m_inFlight) {
        // An event handler's call while the worker is busy: it cannot be queued behind the
        // caller it interrupted, so it runs here, after the operation in flight.
        locked(operation);
        return;
    }
    if (m_slow) {
        onWorker(operation, true);
        return;
    }
    // Nothing is in flight, so the worker is idle and no lock is needed.
    // Timed on the way out as well: a failure after seconds of drive retries means a slow medium.
    struct SlowCheck {
        bool& slow;
        std::chrono::nanoseconds start;
        ~SlowCheck()
        {
            if (coarseNow() - start > SlowAfter)
                slow = true;
        }
    } check{m_slow, coarseNow()};
    operation();
}

template <class Operation>
void ResponsiveFileServices::onWorker(Operation&& operation, bool countsForMode)
{
    using Body = std::remove_reference_t<Operation>;
    Job job;
    job.run = [](void* body) { (*static_cast<Body*>(body))(); };
    job.operation = &operation;
    runOnWorker(job);
    if (countsForMode) {
        if (job.took >= FastBelow)
            m_fastRun = 0;
        else if (++m_fastRun >= FastRunToLeave) {
            m_slow = false;
            m_fastRun = 0;
        }
    }
    if (job.error)
        std::rethrow_exception(job.error);
}

void ResponsiveFileServices::runOnWorker(Job& job)
{
    if (!m_worker.joinable())
        m_worker = std::thread(&ResponsiveFileServices::workerLoop, this);
    {
        std::lock_guard lock(m_jobMutex);
        m_job = &job;
    }
    m_jobPosted.notify_one();
    m_inFlight = true;
    try {
        for (;;) {
            {
                std::unique_lock lock(m_jobMutex);
                if (m_jobDone.wait_for(lock, Slice, [&] { return job.done; }))
                    break;
            }
            // No lock held here: a handler may call into this object.
            QCoreApplication::processEvents();
        }
    } catch (...) {
        // A handler threw out of the event loop; the worker still uses the job on this stack.
        std::unique_lock lock(m_jobMutex);
        m_jobDone.wait(lock, [&] { return job.done; });
        m_inFlight = false;
        throw;
    }
    m_inFlight = false;
}

void ResponsiveFileServices::workerLoop()
{
    std::unique_lock jobLock(m_jobMutex);
    for (;;) {
        m_jobPosted.wait(jobLock, [this] { return m_job || m_stopping; });
        if (m_stopping)
            return;
        Job& job = *m_job;
        jobLock.unlock();
        {
            std::lock_guard innerLock(m_innerMutex);
            const Clock::time_point start = Clock::now();
            try {
                job.run(job.operation);
            } catch (...) {
                job.error = std::current_exception();
            }
            job.took = Clock::now() - start;
        }
        jobLock.lock();
        job.done = true;
        m_job = nullptr;
        m_jobDone.notify_one();
    }
}

FolderListing ResponsiveFileServices::listFolder(const std::string& folder)
{
    return locked([&] { return m_inner.listFolder(folder); });
}

std::string ResponsiveFileServices::volumeLabel(const std::string& root)
{
    return locked([&] { return m_inner.volumeLabel(root); });
}

std::int64_t ResponsiveFileServices::fileSize(const std::string& path)
{
    return locked([&] { return m_inner.fileSize(path); });
}

void ResponsiveFileServices::open(const std::string& path)
{
    timed([&] { m_inner.open(path); });
}

void ResponsiveFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    timed([&] { m_inner.read(offset, buffer, count); });
}

void ResponsiveFileServices::close()
{
    locked([&] { m_inner.close(); });
}

std::vector<DriveInfo> ResponsiveFileServices::drives()
{
    return locked([&] { return m_inner.drives(); });
}

std::int64_t ResponsiveFileServices::filesInFolder(const std::string& folder)
{
    return locked([&] { return m_inner.filesInFolder(folder); });
}

FolderIdentity ResponsiveFileServices::folderIdentity(const std::string& folder)
{
    return locked([&] { return m_inner.folderIdentity(folder); });
}

void ResponsiveFileServices::openRescueFolder(const std::string& folder,
                                              const FolderIdentity& accepted)
{
    locked([&] { m_inner.openRescueFolder(folder, accepted); });
}

void ResponsiveFileServices::closeRescueFolder()
{
    locked([&] { m_inner.closeRescueFolder(); });
}

void ResponsiveFileServices::cancelCopy() noexcept { m_inner.cancelCopy(); }

void ResponsiveFileServices::createFolder(const std::string& folder)
{
    locked([&] { m_inner.createFolder(folder); });
}

void ResponsiveFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                      bool overwrite)
{
    auto copy = [&] { m_inner.copyFile(source, destFolder, overwrite); };
    if (m_inFlight)
        locked(copy);
    else
        onWorker(copy, false);
}

std::vector<std::string> ResponsiveFileServices::subfolders(const std::string& folder)
{
    return locked([&] { return m_inner.subfolders(folder); });
}

std::string ResponsiveFileServices::currentFolder(char letter)
{
    return locked([&] { return m_inner.currentFolder(letter); });
}

}  // namespace velloran
