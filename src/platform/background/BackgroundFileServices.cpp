#include "platform/background/BackgroundFileServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/OperationAbandoned.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {
using Clock = std::chrono::steady_clock;

// Spins until `ready` or until `spin` has passed; the clock is read only now and then. Each turn
// yields the processor: the scheduler often wakes one of the two threads on the processor the
// other is running on, and a spin that held it there (a pause loop) kept the other thread, the
// very one it waits for, off it for the whole spin.
template <class Ready> bool spinUntil(const Ready& ready, std::chrono::microseconds spin)
{
    const Clock::time_point until = Clock::now() + spin;
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        std::this_thread::yield();
        if (i % 16 == 0 && Clock::now() >= until)
            return false;
    }
}
}  // namespace

BackgroundFileServices::BackgroundFileServices(FileServices& inner, Waiter& waiter)
    : m_inner(inner), m_waiter(waiter), m_worker(&BackgroundFileServices::workerLoop, this)
{}

BackgroundFileServices::~BackgroundFileServices()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto& job : m_queue)
            if (job->kind != Kind::Cleanup)
                job->abandoned = true;
        m_stream.reset();
        m_workPosted.fetch_add(1);
    }
    m_workerWake.notify_all();
    m_worker.join();
}

void BackgroundFileServices::shutDown() noexcept
{
    m_shutDown.store(true);
    {
        std::lock_guard lock(m_mutex);
        for (const auto& job : m_queue)
            if (job->kind != Kind::Cleanup)
                job->abandoned = true;
        if (m_running && m_running->kind == Kind::Copy)
            m_inner.cancelCopy();
        m_stream.reset();
        m_workPosted.fetch_add(1);
    }
    m_workerWake.notify_all();
}

bool BackgroundFileServices::idleWithin(std::chrono::milliseconds timeout)
{
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            const bool streamWantsMore = m_stream && m_stream->readable();
            if (m_queue.empty() && !m_busy.load() && !streamWantsMore)
                return true;
        }
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int BackgroundFileServices::leaveProgram(int status)
{
    shutDown();
    // Nothing is lost by not waiting: nothing is kept between runs, and a copy in progress was
    // cancelled, so it is complete or absent.
    if (!idleWithin(ExitWait)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// ---- the calling thread ----

bool BackgroundFileServices::waitUntil(Waiting what, const std::function<bool()>& ready,
                                       std::chrono::microseconds spin,
                                       std::chrono::microseconds firstSleep)
{
    if (spinUntil(ready, spin))
        return true;
    const Waiting outer = m_waiting.exchange(what);
    struct Restore {
        std::atomic<Waiting>& waiting;
        Waiting outer;
        ~Restore() { waiting.store(outer); }
    } restore{m_waiting, outer};
    for (std::chrono::microseconds sleep = firstSleep;; sleep = Slice) {
        {
            std::unique_lock lock(m_mutex);
            const Clock::time_point until = Clock::now() + sleep;
            // Marked asleep again before each look: a wake meant for something else takes the
            // mark, and the one this wait needs must still find it.
            for (;;) {
                m_callerAsleep.store(true);
                if (ready() || m_callerWake.wait_until(lock, until) == std::cv_status::timeout)
                    break;
            }
            m_callerAsleep.store(false);
        }
        if (ready())
            return true;
        m_waiter.whileWaiting();
        if (ready())
            return true;
        if (m_shutDown.load() || m_waiter.abandonWait())
            return false;
    }
}

std::shared_ptr<BackgroundFileServices::Job>
BackgroundFileServices::post(Kind kind, std::function<void(FileServices&)> body)
{
    if (m_shutDown.load() && kind != Kind::Cleanup)
        throw OperationAbandoned();
    auto job = std::make_shared<Job>();
    job->body = std::move(body);
    job->kind = kind;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        m_workPosted.fetch_add(1);
        if (m_workerAsleep.load())
            m_workerWake.notify_one();
    }
    return job;
}

void BackgroundFileServices::await(const std::shared_ptr<Job>& job)
{
    const Waiting what = job->kind == Kind::Copy ? Waiting::Copy : Waiting::Other;
    if (!waitUntil(what, [&job] { return job->done.load(); })) {
        std::lock_guard lock(m_mutex);
        // It may have ended meanwhile: then its result stands.
        if (!job->done.load()) {
            job->abandoned = true;
            if (m_running == job && job->kind == Kind::Copy)
                m_inner.cancelCopy();
            throw OperationAbandoned();
        }
    }
    // Taken out of the job: the exception is then freed on this thread, which caught it, and
    // never by the worker dropping its share of the job while a handler here still reads it.
    if (std::exception_ptr failure = std::move(job->failure))
        std::rethrow_exception(failure);
}

template <class Result, class Body> Result BackgroundFileServices::call(Kind kind, Body body)
{
    if constexpr (std::is_void_v<Result>) {
        await(post(kind, [body = std::move(body)](FileServices& inner) { body(inner); }));
    } else {
        auto result = std::make_shared<std::optional<Result>>();
        await(post(kind, [body = std::move(body), result](FileServices& inner) {
            result->emplace(body(inner));
        }));
        return std::move(**result);
    }
}

void BackgroundFileServices::forgetListedSizes()
{
    // A fresh map, not clear(): clear() wipes every bucket the largest folder listed left behind,
    // at every open, even when nothing is left in them.
    m_listedSizes = ListedSizes();
}

void BackgroundFileServices::replaceStream(std::shared_ptr<ReadAheadStream> stream)
{
    m_stream = std::move(stream);
    // The worker looks at m_stream only when this changes.
    m_workPosted.fetch_add(1);
}

void BackgroundFileServices::stopStream()
{
    std::lock_guard lock(m_mutex);
    if (m_stream)
        replaceStream(nullptr);
}

void BackgroundFileServices::wakeWorker()
{
    std::lock_guard lock(m_mutex);
    m_workerWake.notify_one();
}

FolderListing BackgroundFileServices::listFolder(const std::string& folder)
{
    struct Listed {
        FolderListing listing;
        std::vector<std::pair<std::string, ListedSize>> sizes;
    };
    Listed listed = call<Listed>(Kind::Other, [folder](FileServices& inner) {
        Listed result{inner.listFolder(folder), {}};
        // The caller asks for each file's size next: one hand-off for the folder, not one per file.
        for (const FolderEntry& entry : result.listing.entries) {
            if (entry.kind != EntryKind::File || entry.failure != 0)
                continue;
            ListedSize size;
            try {
                size.size = inner.fileSize(folder + entry.name);
            } catch (...) {
                size.failure = std::current_exception();
            }
            result.sizes.emplace_back(folder + entry.name, std::move(size));
        }
        return result;
    });
    ListedSizes sizes;
    for (auto& [path, size] : listed.sizes)
        sizes.emplace(std::move(path), std::move(size));
    m_listedSizes = std::move(sizes);
    return std::move(listed.listing);
}

std::string BackgroundFileServices::volumeLabel(const std::string& root)
{
    return call<std::string>(Kind::Other,
                             [root](FileServices& inner) { return inner.volumeLabel(root); });
}

std::int64_t BackgroundFileServices::fileSize(const std::string& path)
{
    if (const auto it = m_listedSizes.find(path); it != m_listedSizes.end()) {
        const ListedSize size = std::move(it->second);
        // Asked once: a later question goes to the medium again.
        m_listedSizes.erase(it);
        if (size.failure)
            std::rethrow_exception(size.failure);
        return size.size;
    }
    return call<std::int64_t>(Kind::Other,
                              [path](FileServices& inner) { return inner.fileSize(path); });
}

void BackgroundFileServices::open(const std::string& path)
{
    stopStream();
    forgetListedSizes();
    m_openSize = -1;
    // The caller's next read is most likely the first block, asked for as the last read was: the
    // worker starts reading ahead right after the open, without waiting for the caller to ask,
    // unless the caller is giving up (an abort must not send the medium a new read).
    const ReadShape guess = m_waiter.abandonWait() ? ReadShape{} : m_lastRead;
    m_openSize = call<std::int64_t>(Kind::Other, [this, path, guess](FileServices& inner) {
        inner.open(path);
        // The read-ahead stops at the file's end instead of reading past it.
        std::int64_t size = -1;
        try {
            size = inner.fileSize(path);
        } catch (const PlatformError&) {
        }
        if (guess.blockSize > 0 && size > 0) {
            const ReadShape first{
                static_cast<std::int32_t>(std::min<std::int64_t>(guess.blockSize, size)),
                guess.bytes};
            auto stream = newStream(0, first, size, true);
            std::lock_guard lock(m_mutex);
            // Given up meanwhile: the caller has moved on, and nothing more is read.
            if (!m_running->abandoned && !m_shutDown.load())
                replaceStream(std::move(stream));
        }
        return size;
    });
}

void BackgroundFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (m_shutDown.load())
        throw OperationAbandoned();
    if (count <= 0) {
        // Nothing to read ahead: whatever the inner makes of it, as it is.
        stopStream();
        call<void>(Kind::Other, [offset, count](FileServices& inner) {
            char none = 0;
            inner.read(offset, &none, count);
        });
        return;
    }
    if (!m_stream || !m_stream->servesNext(offset, count, buffer != nullptr)) {
        m_lastRead = {count,
                      buffer ? ReadAheadStream::Bytes::Kept : ReadAheadStream::Bytes::Dropped};
        startStream(offset, m_lastRead);
    }
    // An owner of its own for the whole wait: the waiter runs the window's events, and a close
    // among them shuts down and drops m_stream, after which the worker may drop the last other.
    const std::shared_ptr<ReadAheadStream> owner = m_stream;
    ReadAheadStream& stream = *owner;
    if (!stream.nextReady()) {
        // Caught up with the worker: wait for the batch it releases, not for its next block,
        // or after BatchWait for any block.
        const Clock::time_point patience = Clock::now() + BatchWait;
        const auto ready = [&stream, patience] {
            return stream.released() || (stream.nextReady() && Clock::now() >= patience);
        };
        const std::chrono::microseconds spin =
            stream.endsSoon() ? EndSpin : std::chrono::microseconds::zero();
        if (!waitUntil(Waiting::Read, ready, spin, BatchWait)) {
            stopStream();
            throw OperationAbandoned();
        }
    }
    std::exception_ptr failure = stream.take(buffer);
    // Only a full stream stops the worker: it then learns there is room again, and if it fell
    // asleep, it is woken once half the room is free, not at every block. After the stream's
    // last block a sleeping worker is woken once: the close and the next open follow at once,
    // and a worker already awake takes them without a wake-up each.
    if (stream.waitsForRoom() || (m_workerAsleep.load() && stream.finished())) {
        m_workPosted.fetch_add(1);
        if (m_workerAsleep.load() && stream.buffered() <= stream.depth() / 2)
            wakeWorker();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (stream.tookOnlyFirst() && !stream.finished())
        m_waiter.readingAhead();
}

void BackgroundFileServices::close()
{
    stopStream();
    m_openSize = -1;
    post(Kind::Cleanup, [](FileServices& inner) { inner.close(); });
}

std::shared_ptr<ReadAheadStream> BackgroundFileServices::newStream(std::int64_t offset,
                                                                   ReadShape shape,
                                                                   std::int64_t fileSize,
                                                                   bool guess) const
{
    return std::make_shared<ReadAheadStream>(
        offset, shape.blockSize, fileSize,
        ReadAheadStream::depthFor(shape.blockSize, fileSize, shape.bytes), guess, shape.bytes,
        m_buffers);
}

void BackgroundFileServices::startStream(std::int64_t offset, ReadShape shape)
{
    auto fresh = newStream(offset, shape, m_openSize, false);
    std::lock_guard lock(m_mutex);
    replaceStream(std::move(fresh));
    if (m_workerAsleep.load())
        m_workerWake.notify_one();
}

std::vector<DriveInfo> BackgroundFileServices::drives()
{
    forgetListedSizes();
    return call<std::vector<DriveInfo>>(Kind::Other,
                                        [](FileServices& inner) { return inner.drives(); });
}

std::int64_t BackgroundFileServices::filesInFolder(const std::string& folder)
{
    return call<std::int64_t>(
        Kind::Other, [folder](FileServices& inner) { return inner.filesInFolder(folder); });
}

FolderIdentity BackgroundFileServices::folderIdentity(const std::string& folder)
{
    return call<FolderIdentity>(
        Kind::Other, [folder](FileServices& inner) { return inner.folderIdentity(folder); });
}

void BackgroundFileServices::openRescueFolder(const std::string& folder,
                                              const FolderIdentity& accepted)
{
    call<void>(Kind::Other, [folder, accepted](FileServices& inner) {
        inner.openRescueFolder(folder, accepted);
    });
}

void BackgroundFileServices::closeRescueFolder()
{
    auto job = post(Kind::Cleanup, [](FileServices& inner) { inner.closeRescueFolder(); });
    if (!m_shutDown.load())
        await(job);
}

void BackgroundFileServices::createFolder(const std::string& folder)
{
    call<void>(Kind::Other, [folder](FileServices& inner) { inner.createFolder(folder); });
}

void BackgroundFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                      bool overwrite)
{
    call<void>(Kind::Copy, [source, destFolder, overwrite](FileServices& inner) {
        inner.copyFile(source, destFolder, overwrite);
    });
}

void BackgroundFileServices::cancelCopy() noexcept
{
    // Under the lock no next copy can start, so only the copy in progress is cancelled.
    std::lock_guard lock(m_mutex);
    if (m_running && m_running->kind == Kind::Copy)
        m_inner.cancelCopy();
}

std::vector<std::string> BackgroundFileServices::subfolders(const std::string& folder)
{
    return call<std::vector<std::string>>(
        Kind::Other, [folder](FileServices& inner) { return inner.subfolders(folder); });
}

std::string BackgroundFileServices::currentFolder(char letter)
{
    return call<std::string>(Kind::Other,
                             [letter](FileServices& inner) { return inner.currentFolder(letter); });
}

// ---- the worker ----

void BackgroundFileServices::wakeCaller()
{
    // The caller marks itself asleep under m_mutex and holds it until it waits, so once this
    // thread has held the mutex too, the wake is never lost. It is sent after letting go: a caller
    // woken while the mutex is still held would at once sleep again on the mutex. The first wake
    // takes the mark: until the caller sleeps again, later blocks send none (each would be a
    // system call).
    if (m_callerAsleep.load() && m_callerAsleep.exchange(false)) {
        {
            std::lock_guard lock(m_mutex);
        }
        m_callerWake.notify_all();
    }
}

void BackgroundFileServices::workerLoop()
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<ReadAheadStream> stream;  // the one being read into
    for (;;) {
        // Read before looking for work: a change after this wakes the worker.
        const std::uint64_t ticket = m_workPosted.load();
        if (!m_queue.empty()) {
            std::shared_ptr<Job> job = std::move(m_queue.front());
            m_queue.pop_front();
            if (job->abandoned && job->kind != Kind::Cleanup) {
                // Given up before it started: it never starts.
                job->done.store(true);
                continue;
            }
            m_running = job;
            m_busy.store(true);
            lock.unlock();
            try {
                job->body(m_inner);
            } catch (...) {
                job->failure = std::current_exception();
            }
            lock.lock();
            m_running.reset();
            m_busy.store(false);
            job->done.store(true);
            lock.unlock();
            wakeCaller();
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        // Copied only when the caller has replaced it: no shared count is touched per block.
        if (stream != m_stream)
            stream = m_stream;
        ReadAheadStream::Block block;
        if (stream && stream->nextToRead(block)) {
            m_busy.store(true);
            lock.unlock();
            // Block after block without the lock, until the stream stops or anything is posted.
            // One clock reading per block: a block is slow when the time since the last one
            // (its read and this loop) is long.
            Clock::time_point last = Clock::now();
            const std::size_t batch =
                std::min(WakeBatch, std::max<std::size_t>(stream->depth() / 2, 1));
            for (bool goesOn = true; goesOn;) {
                std::exception_ptr failure;
                try {
                    m_inner.read(block.offset, block.data, block.count);
                } catch (...) {
                    failure = std::current_exception();
                }
                const Clock::time_point now = Clock::now();
                const Clock::duration took = now - last;
                const bool slow = took > Spin;
                last = now;
                stream->publish(std::move(failure));
                goesOn = m_workPosted.load() == ticket && stream->nextToRead(block);
                // A waiting caller is woken for a batch of blocks, not for each: it then leaves
                // the processor to this thread. A slow block, or this thread stopping, releases
                // what there is at once, and so does the stream's end coming in sight. The batch
                // is counted only while the caller sleeps: a caller taking blocks meanwhile would
                // move the count's cache line every block.
                if (slow || !goesOn || (m_callerAsleep.load() && stream->buffered() >= batch) ||
                    stream->announceEndWithin(took, EndWakeAhead)) {
                    stream->release();
                    wakeCaller();
                }
            }
            m_busy.store(false);
            lock.lock();
            continue;
        }
        // Nothing to do: spin a little (the caller's next request usually follows at once),
        // then sleep until something changes.
        lock.unlock();
        spinUntil([&] { return m_workPosted.load() != ticket; }, Spin);
        lock.lock();
        m_workerAsleep.store(true);
        m_workerWake.wait(lock, [&] { return m_workPosted.load() != ticket; });
        m_workerAsleep.store(false);
    }
}

}  // namespace velloran
