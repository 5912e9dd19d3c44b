#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velloran {

// What a run's reads found, laid out over the bytes of its files in reading order (a file's
// bytes start where the files before it end): the run's thread adds to it as it reads, and a
// picture of the run copies what is new whenever it likes.
class RunTrace {
public:
    struct File {
        std::shared_ptr<const std::string> path;
        std::int64_t start = 0;  // in the run's bytes
        std::int64_t size = 0;
    };
    enum class Mark { Slow, Unreadable, Untried };
    // Bytes [first, last] of the run: slow to read, unreadable, or left unread after a failure.
    struct Range {
        std::int64_t first = 0;
        std::int64_t last = 0;
        Mark mark = Mark::Slow;
    };
    // The read speed (bytes a second) just before `position`.
    struct Speed {
        std::int64_t position = 0;
        double bytesPerSecond = 0;
    };
    // A copy, brought up to date by update().
    struct Snapshot {
        std::vector<File> files;
        std::vector<Range> ranges;
        std::vector<Speed> speeds;
        std::int64_t reached = 0;  // bytes before this have had their turn
        std::int64_t total = 0;
        std::uint64_t run = 0;  // which start() it copies, of all traces
    };

    // The run's thread.
    void start(std::int64_t total);
    void addFile(std::shared_ptr<const std::string> path, std::int64_t start, std::int64_t size);
    void addRange(std::int64_t first, std::int64_t last, Mark mark);
    void addSpeed(std::int64_t position, double bytesPerSecond);
    void reach(std::int64_t position);

    // Any thread: appends to `snapshot` what it does not hold yet.
    void update(Snapshot& snapshot) const;

private:
    mutable std::mutex m_mutex;
    Snapshot m_trace;  // guarded by m_mutex
};

}  // namespace velloran
