#include "platform/background/ReadAheadStream.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace velloran {

namespace {
// The blocks plannedBlock() plans for a known size: up to the file's end, and the first block in
// any case; 0 when the size is unknown.
std::uint64_t blocksOf(std::int64_t firstOffset, std::int32_t blockSize, std::int64_t fileSize)
{
    if (fileSize < 0 || blockSize <= 0)
        return 0;
    const std::int64_t span = std::max<std::int64_t>(fileSize - firstOffset, 0);
    return std::max<std::uint64_t>(static_cast<std::uint64_t>((span + blockSize - 1) / blockSize),
                                   1);
}
}  // namespace

ReadAheadStream::ReadAheadStream(std::int64_t firstOffset, std::int32_t blockSize,
                                 std::int64_t fileSize, std::size_t depth, bool guess, Bytes bytes,
                                 std::shared_ptr<BufferPool> pool)
    : m_firstOffset(firstOffset), m_blockSize(std::max<std::int32_t>(blockSize, 0)),
      m_fileSize(fileSize), m_depth(std::max<std::size_t>(depth, 1)),
      m_unconfirmedDepth(guess ? std::min(m_depth, depthFor(blockSize, fileSize, Bytes::Kept))
                               : m_depth),
      m_knownBlocks(blocksOf(firstOffset, blockSize, fileSize)), m_bytes(bytes),
      m_pool(std::move(pool))
{
    if (m_bytes == Bytes::Dropped)
        return;
    const std::size_t size = m_depth * static_cast<std::size_t>(m_blockSize);
    m_buffer = m_pool ? m_pool->take(size)
                      : BufferPool::Buffer{std::make_unique_for_overwrite<char[]>(size), size};
    m_data = m_buffer.data.get();
}

ReadAheadStream::~ReadAheadStream()
{
    if (m_pool && m_buffer.data)
        m_pool->giveBack(std::move(m_buffer));
}

std::size_t ReadAheadStream::depthFor(std::int32_t blockSize, std::int64_t fileSize, Bytes bytes)
{
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(blockSize, 1));
    std::size_t depth = bytes == Bytes::Dropped
                            ? MaxDepth
                            : std::clamp<std::size_t>(BufferBytes / size, 1, MaxDepth);
    // A small file needs no more room than its own blocks.
    if (fileSize >= 0)
        depth = std::min(depth, static_cast<std::size_t>(fileSize) / size + 1);
    return std::max<std::size_t>(depth, 1);
}

bool ReadAheadStream::plannedBlock(std::uint64_t index, std::int64_t& offset,
                                   std::int32_t& count) const
{
    offset = m_firstOffset + static_cast<std::int64_t>(index) * m_blockSize;
    count = m_blockSize;
    // The first block is the read asked for, whatever the size says.
    if (index == 0 || m_fileSize < 0)
        return true;
    if (offset >= m_fileSize)
        return false;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, m_fileSize - offset));
    return true;
}

bool ReadAheadStream::hasRoom(std::uint64_t index, std::uint64_t taken) const
{
    return index - taken < (taken == 0 ? m_unconfirmedDepth : m_depth);
}

bool ReadAheadStream::announceEndWithin(std::chrono::nanoseconds perBlock,
                                        std::chrono::nanoseconds within)
{
    // Asked at every block until it says yes: a subtraction and a product, no division.
    if (m_endsSoon.load(std::memory_order_relaxed) || perBlock > within)
        return false;
    const std::uint64_t published = m_published.load(std::memory_order_relaxed);
    const std::uint64_t left = m_knownBlocks > published ? m_knownBlocks - published : 0;
    // A block takes 1 ns at least; with both factors within `within`, the product cannot
    // overflow.
    const auto limit = static_cast<std::uint64_t>(within.count());
    const auto each = static_cast<std::uint64_t>(std::max<std::int64_t>(perBlock.count(), 1));
    if (left == 0 || left > limit || left * each > limit)
        return false;
    m_endsSoon.store(true, std::memory_order_relaxed);
    return true;
}

bool ReadAheadStream::failed() const
{
    return m_failureIndex.load(std::memory_order_relaxed) != NoFailure;
}

bool ReadAheadStream::nextToRead(Block& block)
{
    if (failed())
        return false;
    const std::uint64_t index = m_published.load(std::memory_order_relaxed);
    std::int64_t offset = 0;
    std::int32_t count = 0;
    if (!plannedBlock(index, offset, count))
        return false;
    if (!hasRoom(index, m_takenSeen)) {
        m_takenSeen = m_taken.load(std::memory_order_acquire);
        if (!hasRoom(index, m_takenSeen)) {
            // Said before the last look: either that look sees the consumer's next take, or the
            // consumer, after that take, sees this.
            m_waitsForRoom.store(true, std::memory_order_seq_cst);
            m_takenSeen = m_taken.load(std::memory_order_seq_cst);
            if (!hasRoom(index, m_takenSeen))
                return false;
        }
    }
    if (m_waitsForRoom.load(std::memory_order_relaxed))
        m_waitsForRoom.store(false, std::memory_order_relaxed);
    block.offset = offset;
    block.count = count;
    block.data =
        m_data ? m_data + (index % m_depth) * static_cast<std::size_t>(m_blockSize) : nullptr;
    return true;
}

void ReadAheadStream::publish(std::exception_ptr failure)
{
    const std::uint64_t index = m_published.load(std::memory_order_relaxed);
    if (failure) {
        m_failure = std::move(failure);
        m_failureIndex.store(index, std::memory_order_relaxed);
    }
    // seq_cst: the producer then looks whether the consumer sleeps, which the consumer says
    // before its last look at this counter.
    m_published.store(index + 1, std::memory_order_seq_cst);
}

void ReadAheadStream::release()
{
    // seq_cst: the producer then looks whether the consumer sleeps, which the consumer says
    // before it looks at this.
    m_released.store(m_published.load(std::memory_order_relaxed), std::memory_order_seq_cst);
}

bool ReadAheadStream::released() const
{
    return m_released.load(std::memory_order_seq_cst) > m_taken.load(std::memory_order_relaxed);
}

bool ReadAheadStream::servesNext(std::int64_t offset, std::int32_t count, bool wantsBytes) const
{
    if (m_tookFailure || (wantsBytes && m_bytes == Bytes::Dropped))
        return false;
    std::int64_t plannedOffset = 0;
    std::int32_t plannedCount = 0;
    return plannedBlock(m_taken.load(std::memory_order_relaxed), plannedOffset, plannedCount) &&
           plannedOffset == offset && plannedCount == count;
}

bool ReadAheadStream::nextReady()
{
    const std::uint64_t taken = m_taken.load(std::memory_order_relaxed);
    if (m_publishedSeen > taken)
        return true;
    m_publishedSeen = m_published.load(std::memory_order_seq_cst);
    return m_publishedSeen > taken;
}

std::exception_ptr ReadAheadStream::take(char* buffer)
{
    const std::uint64_t index = m_taken.load(std::memory_order_relaxed);
    const std::size_t slot = index % m_depth;
    std::exception_ptr failure;
    if (m_failureIndex.load(std::memory_order_relaxed) == index) {
        failure = std::move(m_failure);
        m_tookFailure = true;
    } else if (buffer) {
        assert(m_data && "a stream that drops its bytes has none to give");
        std::int64_t offset = 0;
        std::int32_t count = 0;
        plannedBlock(index, offset, count);
        std::memcpy(buffer, m_data + slot * static_cast<std::size_t>(m_blockSize),
                    static_cast<std::size_t>(count));
    }
    // seq_cst: the consumer then looks whether the producer waits for room.
    m_taken.store(index + 1, std::memory_order_seq_cst);
    return failure;
}

bool ReadAheadStream::waitsForRoom() const
{
    return m_waitsForRoom.load(std::memory_order_seq_cst);
}

bool ReadAheadStream::finished() const
{
    std::int64_t offset = 0;
    std::int32_t count = 0;
    return m_tookFailure || !plannedBlock(m_taken.load(std::memory_order_relaxed), offset, count);
}

bool ReadAheadStream::tookOnlyFirst() const { return m_taken.load(std::memory_order_relaxed) == 1; }

std::size_t ReadAheadStream::buffered() const
{
    return static_cast<std::size_t>(m_published.load(std::memory_order_acquire) -
                                    m_taken.load(std::memory_order_acquire));
}

bool ReadAheadStream::readable() const
{
    if (failed())
        return false;
    const std::uint64_t index = m_published.load(std::memory_order_acquire);
    if (!hasRoom(index, m_taken.load(std::memory_order_acquire)))
        return false;
    std::int64_t offset = 0;
    std::int32_t count = 0;
    return plannedBlock(index, offset, count);
}

}  // namespace velloran
