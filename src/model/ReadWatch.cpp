/*
 * Notes, on the run's thread, what the reads of a run are doing and publishes it for other threads
 * to poll. startFile or startAside chooses the file, startRead and endRead bracket each drive
 * read, and mark and passed feed the RunTrace. heldRead, position, bytesRead and firstRead read it
 * back from any thread. Shared state is held in atomics or behind two mutexes held only briefly. A
 * serial raised at each change of file ties the read in progress to its path. Reads of an aside
 * file show as held reads but add to no count, speed or trace.
 */
#include "model/ReadWatch.h"

#include <utility>

namespace velloran {

void ReadWatch::setTotal(std::int64_t totalBytes)
{
    m_total.store(totalBytes, std::memory_order_relaxed);
    m_trace.start(totalBytes);
}

void ReadWatch::startFile(std::shared_ptr<const std::string> path, std::int64_t bytesBefore,
                          std::int64_t size)
{
    m_trace.addFile(path, bytesBefore, size);
    // Clearing the aside flag makes the reads that follow count again.
    m_aside = false;
    setPath(std::move(path));
    m_bytesBefore.store(bytesBefore, std::memory_order_relaxed);
    // position() starts again at bytesBefore for the new file.
    m_fileBytes.store(0, std::memory_order_relaxed);
}

void ReadWatch::startAside(std::shared_ptr<const std::string> path)
{
    m_aside = true;
    setPath(std::move(path));
}

void ReadWatch::setPath(std::shared_ptr<const std::string> path)
{
    std::int64_t serial = 0;
    {
        const std::lock_guard lock(m_fileMutex);
        m_path = std::move(path);
        // The serial is raised under the same lock as the path, so heldRead compares the two
        // together. The atomic copy lets startRead take it without that lock.
        serial = ++m_pathSerial;
    }
    m_fileSerial.store(serial, std::memory_order_relaxed);
}

void ReadWatch::startRead(std::int64_t offset)
{
    const Clock::time_point now = m_clock.now();
    // Only the first counted read starts the speed window and sets firstRead. The release store
    // pairs with firstRead()'s acquire, so a watcher that sees true also sees its time.
    if (!m_aside && !m_anyRead.load(std::memory_order_relaxed)) {
        m_speedAt = ticks(now);
        m_firstRead.store(ticks(now), std::memory_order_relaxed);
        m_anyRead.store(true, std::memory_order_release);
    }
    const std::lock_guard lock(m_readMutex);
    // The serial tells heldRead which file this read belongs to.
    m_current = {true, offset, ticks(now), m_fileSerial.load(std::memory_order_relaxed)};
}

ReadWatch::Clock::duration ReadWatch::endRead(std::int32_t bytes)
{
    const Clock::time_point now = m_clock.now();
    std::int64_t started = 0;
    {
        const std::lock_guard lock(m_readMutex);
        m_current.reading = false;
        started = m_current.started;
    }
    // An aside read gives only its duration and is counted nowhere.
    if (m_aside)
        return now - Clock::time_point(Clock::duration(started));
    if (bytes > 0) {
        m_bytesRead.fetch_add(bytes, std::memory_order_relaxed);
        m_fileBytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    // At least SpeedEvery has passed, so the division is by 0.25 s or more. For example, 3,000,000
    // bytes over 0.3 s notes 10,000,000 bytes/s at the current position.
    if (const Clock::duration since = now - Clock::time_point(Clock::duration(m_speedAt));
        since >= SpeedEvery) {
        const std::int64_t read = m_bytesRead.load(std::memory_order_relaxed);
        m_trace.addSpeed(position(), static_cast<double>(read - m_speedBytes) /
                                         std::chrono::duration<double>(since).count());
        m_speedAt = ticks(now);
        m_speedBytes = read;
    }
    return now - Clock::time_point(Clock::duration(started));
}

void ReadWatch::mark(std::int64_t offset, std::int64_t count, RunTrace::Mark mark)
{
    if (count <= 0)
        return;
    // The trace's ranges include both ends: offset 0, count 2048 after 4096 earlier bytes marks
    // 4096 to 6143.
    const std::int64_t start = m_bytesBefore.load(std::memory_order_relaxed) + offset;
    m_trace.addRange(start, start + count - 1, mark);
}

void ReadWatch::passed(std::int64_t bytesBefore) { m_trace.reach(bytesBefore); }

std::optional<ReadWatch::HeldRead> ReadWatch::heldRead() const
{
    CurrentRead current;
    {
        const std::lock_guard lock(m_readMutex);
        current = m_current;
    }
    // No read is in progress between endRead and the next startRead.
    if (!current.reading)
        return std::nullopt;
    HeldRead read;
    {
        const std::lock_guard lock(m_fileMutex);
        // A file started since: its read has not been asked yet.
        if (current.fileSerial != m_pathSerial)
            return std::nullopt;
        read.path = m_path;
    }
    read.offset = current.offset;
    read.held = m_clock.now() - Clock::time_point(Clock::duration(current.started));
    return read;
}

std::int64_t ReadWatch::position() const
{
    // Aside reads leave both terms alone, so the position holds still during them.
    return m_bytesBefore.load(std::memory_order_relaxed) +
           m_fileBytes.load(std::memory_order_relaxed);
}

std::optional<ReadWatch::Clock::time_point> ReadWatch::firstRead() const
{
    if (!m_anyRead.load(std::memory_order_acquire))
        return std::nullopt;
    return Clock::time_point(Clock::duration(m_firstRead.load(std::memory_order_relaxed)));
}

}  // namespace velloran
