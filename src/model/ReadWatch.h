#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/RunClock.h"
#include "model/RunTrace.h"

namespace velloran {

// What a run's reads are doing, for watchers on other threads: the read the drive holds now
// (which file, from which byte, since when) and how many bytes have been read. The run notes
// each read before it asks the drive and again when the read returns; a watcher (the window's
// frame, the command line's poll) looks whenever it likes, and never waits on the run.
class ReadWatch {
public:
    using Clock = RunClock::Clock;
    // A read held longer than this is the drive struggling, never a healthy disc's pace.
    static constexpr std::chrono::seconds Stuck{2};

    explicit ReadWatch(const RunClock& clock) : m_clock(clock) {}
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    // The speed is noted for the run's picture at most this often.
    static constexpr std::chrono::milliseconds SpeedEvery{250};

    // The run's thread. `bytesBefore`: the sizes of the files whose turn has passed.
    void setTotal(std::int64_t totalBytes);
    void startFile(std::shared_ptr<const std::string> path, std::int64_t bytesBefore,
                   std::int64_t size);
    // A file read aside from the listed ones (a checksum list): its reads are shown while the
    // drive holds them, as any read, and counted in no total, speed or trace.
    void startAside(std::shared_ptr<const std::string> path);
    // Marks bytes [offset, offset + count) of the current file in the run's trace.
    void mark(std::int64_t offset, std::int64_t count, RunTrace::Mark mark);
    // The file's turn has ended: the run has passed `bytesBefore` bytes.
    void passed(std::int64_t bytesBefore);
    void startRead(std::int64_t offset);
    // How long the read took. `bytes`: read, 0 when it failed.
    Clock::duration endRead(std::int32_t bytes);

    struct HeldRead {
        std::shared_ptr<const std::string> path;
        std::int64_t offset = 0;
        Clock::duration held{};
    };
    // Any thread: the read in progress, if any, and how long it has been waiting.
    std::optional<HeldRead> heldRead() const;
    // Any thread: bytes read so far; where the run is in the listed bytes; their total.
    std::int64_t bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
    std::int64_t position() const;
    std::int64_t total() const { return m_total.load(std::memory_order_relaxed); }
    // When the first read started; nullopt before it.
    std::optional<Clock::time_point> firstRead() const;
    const RunClock& clock() const { return m_clock; }
    const RunTrace& trace() const { return m_trace; }

private:
    static std::int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }
    // The file whose reads heldRead() tells from now on.
    void setPath(std::shared_ptr<const std::string> path);

    const RunClock& m_clock;
    // The read in progress, written by the run's thread only. The lock is held for a few stores
    // and loads, never across a read, so neither side ever waits on the drive.
    struct CurrentRead {
        bool reading = false;
        std::int64_t offset = 0;
        std::int64_t started = 0;
        std::int64_t fileSerial = 0;
    };
    mutable std::mutex m_readMutex;
    CurrentRead m_current;  // guarded by m_readMutex
    std::atomic<std::int64_t> m_fileSerial{0};

    std::atomic<std::int64_t> m_bytesRead{0};
    std::atomic<std::int64_t> m_bytesBefore{0};
    std::atomic<std::int64_t> m_fileBytes{0};
    std::atomic<std::int64_t> m_total{0};
    std::atomic<bool> m_anyRead{false};
    std::atomic<std::int64_t> m_firstRead{0};

    // The run's thread's: reading a file aside; when the speed was last noted, and the bytes
    // read then.
    bool m_aside = false;
    std::int64_t m_speedAt = 0;
    std::int64_t m_speedBytes = 0;
    RunTrace m_trace;

    mutable std::mutex m_fileMutex;
    std::shared_ptr<const std::string> m_path;  // guarded by m_fileMutex
    std::int64_t m_pathSerial = 0;              // guarded by m_fileMutex
};

}  // namespace velloran
