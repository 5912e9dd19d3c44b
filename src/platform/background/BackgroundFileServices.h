#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/FileServices.h"
#include "platform/background/ReadAheadStream.h"
#include "platform/background/Waiter.h"

namespace velloran {

// Runs every operation of `inner` on one worker thread, from the first call, while the calling
// thread waits through `waiter`: a window stays live however slow the medium. To the caller each
// call is still one step that returns or throws exactly what `inner` did.
//
// - Reads: the worker reads ahead of the caller in the caller's block size (the first read at a
//   new place sets the size), stopping at the first failure and at the file's end, so a fast
//   medium costs no thread hand-off per block. The caller gets the same bytes and the same
//   failure at the same block as reading directly; a read that is not the stream's next block
//   starts a new stream there. A stream started by a read that drops its bytes holds none, so
//   it runs up to ReadAheadStream::MaxDepth blocks ahead (the window's painting then costs the
//   worker nothing), and a read that wants bytes starts a new one. Once the caller has taken a
//   stream's first block, the waiter hears of it (Waiter::readingAhead): the worker then has the
//   most reading before it, and the caller's own work holds up the medium least.
// - Abandoning: when waiter.abandonWait() says so, the wait ends and the call throws
//   OperationAbandoned. The operation itself cannot be interrupted (a read may sleep in the
//   kernel): it finishes on the worker and its result is dropped. A copy in progress is cancelled
//   through inner.cancelCopy(); an operation not yet started never starts, except close() and
//   closeRescueFolder(), which still run. Each stream and each call has its own result slot, so
//   nothing a dropped operation returns reaches a later call.
// - Later calls queue behind an operation still running, and wait for it through the waiter.
// - Fewer hand-offs: listFolder() also asks for the size of each of its files, and fileSize()
//   answers once from that; right after the open, in the same hand-off, the worker starts
//   reading ahead from the first block as the last read asked (block size, bytes or not);
//   close() is queued without waiting (a close reports nothing; the file is closed before
//   anything later runs).
//
// Calls come from one thread (the window's), except cancelCopy(), which may come from any.
class BackgroundFileServices : public FileServices {
public:
    // How long the caller sleeps between waiter.whileWaiting() calls: one frame.
    static constexpr std::chrono::milliseconds Slice{16};
    // Both threads spin this long before sleeping, so a quick hand-off costs no wake-up.
    static constexpr std::chrono::microseconds Spin{50};
    // A caller waiting for read-ahead does not spin: it sleeps until this many blocks are ready
    // (at most half of what the stream holds; or a slow one, or the last one before the worker
    // stops), and leaves the processor to the worker meanwhile; on two cores a spinning caller,
    // or one woken for every block, slows the worker's reads.
    static constexpr std::size_t WakeBatch = 256;
    // How long such a caller waits for a batch before it takes any block there is: the blocks
    // read before one that sticks in the kernel are never released as a batch.
    static constexpr std::chrono::microseconds BatchWait{1000};
    // A stream about to end wakes its caller this long before its last block is read, and the
    // caller then spins for the rest (up to EndSpin): the close and the next open follow at
    // once, and the wake-up would otherwise come after the worker has run out of work.
    static constexpr std::chrono::microseconds EndWakeAhead{50};
    static constexpr std::chrono::microseconds EndSpin{200};

    // What the calling thread is waiting for (tests and the benchmark watch it).
    enum class Waiting { Nothing, Read, Copy, Other };

    BackgroundFileServices(FileServices& inner, Waiter& waiter);
    // Waits for the operation in progress, then ends the worker: at program exit use
    // shutDown() and idleWithin() first, and leave without destroying when it stays busy.
    ~BackgroundFileServices() override;

    BackgroundFileServices(const BackgroundFileServices&) = delete;
    BackgroundFileServices& operator=(const BackgroundFileServices&) = delete;

    // The program is closing: every later call throws OperationAbandoned at once (close() and
    // closeRescueFolder() are still queued, without waiting), nothing queued starts but those, the
    // read-ahead stops and a copy in progress is cancelled. Safe to call more than once.
    void shutDown() noexcept;
    // Whether the worker has nothing left to do within `timeout`.
    bool idleWithin(std::chrono::milliseconds timeout);
    // How long an ending program waits for the worker.
    static constexpr std::chrono::milliseconds ExitWait{200};
    // The program ends with `status`: shutDown(), and when the worker is still busy after
    // ExitWait (an operation held in the kernel), the process ends at once with `status`.
    // Otherwise returns `status`.
    int leaveProgram(int status);

    Waiting waiting() const noexcept { return m_waiting.load(std::memory_order_relaxed); }

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::vector<DriveInfo> drives() override;
    std::int64_t filesInFolder(const std::string& folder) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder,
                  bool overwrite) override;
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;

private:
    enum class Kind { Other, Copy, Cleanup };

    // One call handed to the worker. Its body owns its arguments and results, so it may outlive
    // a caller that gave up on it.
    struct Job {
        std::function<void(FileServices&)> body;
        Kind kind = Kind::Other;
        std::exception_ptr failure;
        bool abandoned = false;  // guarded by m_mutex
        std::atomic<bool> done{false};
    };

    template <class Result, class Body> Result call(Kind kind, Body body);
    void await(const std::shared_ptr<Job>& job);
    std::shared_ptr<Job> post(Kind kind, std::function<void(FileServices&)> body);
    // Waits until `ready` through the waiter; false when the wait was abandoned. The first sleep
    // lasts at most `firstSleep`, the later ones a Slice each.
    bool waitUntil(Waiting what, const std::function<bool()>& ready,
                   std::chrono::microseconds spin = Spin,
                   std::chrono::microseconds firstSleep = Slice);
    void forgetListedSizes();
    void stopStream();
    // How a read asks for its blocks; an open's read-ahead guesses the next read asks as the
    // last one did.
    struct ReadShape {
        std::int32_t blockSize = 0;
        ReadAheadStream::Bytes bytes = ReadAheadStream::Bytes::Kept;
    };
    std::shared_ptr<ReadAheadStream> newStream(std::int64_t offset, ReadShape shape,
                                               std::int64_t fileSize, bool guess) const;
    void startStream(std::int64_t offset, ReadShape shape);
    // Under m_mutex: the stream the worker reads into from now on (none: it stops).
    void replaceStream(std::shared_ptr<ReadAheadStream> stream);
    void wakeWorker();
    void wakeCaller();
    void workerLoop();

    FileServices& m_inner;
    Waiter& m_waiter;
    std::atomic<Waiting> m_waiting{Waiting::Nothing};

    // The calling thread's: the open file's size from open() (-1 unknown or none), how the last
    // read asked for its blocks, and the sizes of the last listing's files, taken with it.
    struct ListedSize {
        std::int64_t size = 0;
        std::exception_ptr failure;
    };
    std::int64_t m_openSize = -1;
    ReadShape m_lastRead;
    using ListedSizes = std::unordered_map<std::string, ListedSize>;
    ListedSizes m_listedSizes;
    std::shared_ptr<BufferPool> m_buffers = std::make_shared<BufferPool>();

    mutable std::mutex m_mutex;
    std::condition_variable m_workerWake;
    std::condition_variable m_callerWake;
    std::deque<std::shared_ptr<Job>> m_queue;  // guarded by m_mutex
    std::shared_ptr<Job> m_running;            // guarded by m_mutex
    // Guarded by m_mutex; replaced by the caller, or by the worker in an open() the caller waits
    // for, so the caller may use it without the lock.
    std::shared_ptr<ReadAheadStream> m_stream;
    bool m_stopping = false;  // guarded by m_mutex
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_busy{false};  // the worker is inside `inner`
    std::atomic<bool> m_workerAsleep{false};
    std::atomic<bool> m_callerAsleep{false};
    std::atomic<std::uint64_t> m_workPosted{0};  // bumped whenever the worker may have work
    std::thread m_worker;
};

}  // namespace velloran
