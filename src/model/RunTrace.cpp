#include "model/RunTrace.h"

#include <atomic>
#include <utility>

namespace velloran {

void RunTrace::start(std::int64_t total)
{
    // Unique among all traces: each run has a trace of its own, and a picture that followed
    // the last one must start over on the next.
    static std::atomic<std::uint64_t> lastRun{0};
    const std::lock_guard lock(m_mutex);
    m_trace = Snapshot{};
    m_trace.total = total;
    m_trace.run = ++lastRun;
}

void RunTrace::addFile(std::shared_ptr<const std::string> path, std::int64_t start,
                       std::int64_t size)
{
    const std::lock_guard lock(m_mutex);
    m_trace.files.push_back({std::move(path), start, size});
    m_trace.reached = start;
}

void RunTrace::addRange(std::int64_t first, std::int64_t last, Mark mark)
{
    const std::lock_guard lock(m_mutex);
    // A slow read right after a slow read makes one range.
    if (!m_trace.ranges.empty() && m_trace.ranges.back().mark == mark &&
        m_trace.ranges.back().last + 1 == first) {
        m_trace.ranges.back().last = last;
        return;
    }
    m_trace.ranges.push_back({first, last, mark});
}

void RunTrace::addSpeed(std::int64_t position, double bytesPerSecond)
{
    const std::lock_guard lock(m_mutex);
    m_trace.speeds.push_back({position, bytesPerSecond});
}

void RunTrace::reach(std::int64_t position)
{
    const std::lock_guard lock(m_mutex);
    m_trace.reached = position;
}

void RunTrace::update(Snapshot& snapshot) const
{
    const std::lock_guard lock(m_mutex);
    // A snapshot of another run, or of none yet: start over.
    if (snapshot.run != m_trace.run)
        snapshot = Snapshot{{}, {}, {}, 0, m_trace.total, m_trace.run};
    snapshot.files.insert(snapshot.files.end(),
                          m_trace.files.begin() +
                              static_cast<std::ptrdiff_t>(snapshot.files.size()),
                          m_trace.files.end());
    // The last range may have grown since.
    if (!snapshot.ranges.empty())
        snapshot.ranges.back() = m_trace.ranges[snapshot.ranges.size() - 1];
    snapshot.ranges.insert(snapshot.ranges.end(),
                           m_trace.ranges.begin() +
                               static_cast<std::ptrdiff_t>(snapshot.ranges.size()),
                           m_trace.ranges.end());
    snapshot.speeds.insert(snapshot.speeds.end(),
                           m_trace.speeds.begin() +
                               static_cast<std::ptrdiff_t>(snapshot.speeds.size()),
                           m_trace.speeds.end());
    snapshot.reached = m_trace.reached;
}

}  // namespace velloran
