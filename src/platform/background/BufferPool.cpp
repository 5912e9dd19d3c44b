/*
 * Reuses read-ahead buffers across threads under one mutex: take() hands back the first kept
 * buffer at least as large as asked, else allocates one, and giveBack() keeps at most Kept of
 * them.
 */
#include "platform/background/BufferPool.h"

#include <algorithm>

namespace velloran {

BufferPool::Buffer BufferPool::take(std::size_t size)
{
    {
        std::lock_guard lock(m_mutex);
        const auto fits = std::find_if(m_free.begin(), m_free.end(),
                                       [size](const Buffer& b) { return b.size >= size; });
        if (fits != m_free.end()) {
            Buffer buffer = std::move(*fits);
            m_free.erase(fits);
            return buffer;
        }
    }
    // Allocated outside the lock and left uninitialized.
    return {std::make_unique_for_overwrite<char[]>(size), size};
}

void BufferPool::giveBack(Buffer buffer)
{
    if (!buffer.data)
        return;
    std::lock_guard lock(m_mutex);
    // Once Kept are stored, the buffer is freed here as it goes out of scope.
    if (m_free.size() < Kept)
        m_free.push_back(std::move(buffer));
}

}  // namespace velloran
