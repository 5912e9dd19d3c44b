#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "platform/linux/FileOps.h"

namespace velloran {

// Memory a direct read may go straight into: page-aligned (or more), grown as needed.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer() { std::free(m_data); }

    // At least `bytes` bytes aligned to `alignment` (a power of two); earlier content is lost.
    char* reserve(std::size_t bytes, std::size_t alignment = 4096)
    {
        if (alignment < 4096)
            alignment = 4096;
        if (m_size >= bytes && m_alignment >= alignment)
            return m_data;
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        const std::size_t size = (bytes + alignment - 1) / alignment * alignment;
        m_data = static_cast<char*>(std::aligned_alloc(alignment, size));
        if (!m_data)
            fail(ENOMEM, "no memory to read into", "");
        m_size = size;
        m_alignment = alignment;
        return m_data;
    }

    char* data() const { return m_data; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_alignment = 0;
};

}  // namespace velloran
