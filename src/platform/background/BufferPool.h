#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace velloran {

// Keeps the read-ahead's buffers from one file to the next: a fresh 1 MiB buffer per file costs
// its page faults and zeroing every time. Any thread may take and give back.
class BufferPool {
public:
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    // A buffer of at least `size` bytes, kept or new.
    Buffer take(std::size_t size);
    void giveBack(Buffer buffer);

private:
    static constexpr std::size_t Kept = 2;

    std::mutex m_mutex;
    std::vector<Buffer> m_free;
};

}  // namespace velloran
