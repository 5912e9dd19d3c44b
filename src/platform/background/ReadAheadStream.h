#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/background/BufferPool.h"

namespace velloran {

// The blocks of one open file read ahead in order, all of one size, up to the first failure or
// the end of the file. One producer (the worker) and one consumer (the calling thread) share it
// without a lock: a block's bytes and failure are written before it is published and read after.
//
// Block 0 is exactly the read that started the stream (firstOffset, blockSize); block i follows
// at firstOffset + i * blockSize, shortened to the file's end when the file's size is known, so
// the blocks are the very reads the caller makes next, and each carries what that read gave.
class ReadAheadStream {
public:
    // fileSize < 0: unknown; the blocks then go on until a read fails. A guess (a stream the
    // caller has not asked for yet) reads its first block only, until the caller takes it.
    // Its buffer comes from `pool` (none: a buffer of its own) and goes back there.
    ReadAheadStream(std::int64_t firstOffset, std::int32_t blockSize, std::int64_t fileSize,
                    std::size_t depth, bool guess = false,
                    std::shared_ptr<BufferPool> pool = nullptr);
    ~ReadAheadStream();
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // What a caller may buffer per stream, whatever the block size.
    static constexpr std::size_t BufferBytes = 4 * 1024 * 1024;
    static constexpr std::size_t MaxDepth = 1024;
    // The depth that keeps one stream within BufferBytes (at least one block).
    static std::size_t depthFor(std::int32_t blockSize, std::int64_t fileSize);

    // Producer side.
    struct Block {
        std::int64_t offset = 0;
        std::int32_t count = 0;
        char* data = nullptr;
    };
    // Whether a next block exists and has room; if so, which one to read.
    bool nextToRead(Block& block) const;
    // The block nextToRead() gave has been read; `failure` is what the read threw, if anything.
    // A failure ends the stream.
    void publish(std::exception_ptr failure);

    // Consumer side.
    // Whether the caller's next read is this stream's next block.
    bool servesNext(std::int64_t offset, std::int32_t count) const;
    bool nextReady() const;
    // Copies the next (ready) block out, moves past it and returns its failure, if any.
    std::exception_ptr take(char* buffer);
    // Blocks published and not yet taken.
    std::size_t buffered() const;
    std::size_t depth() const { return m_depth; }
    // Whether the worker waits for the caller to take the first block of a guess.
    bool heldAtFirstBlock() const;

private:
    bool plannedBlock(std::uint64_t index, std::int64_t& offset, std::int32_t& count) const;

    const std::int64_t m_firstOffset;
    const std::int32_t m_blockSize;
    const std::int64_t m_fileSize;
    const std::size_t m_depth;
    const bool m_guess;
    std::shared_ptr<BufferPool> m_pool;
    BufferPool::Buffer m_buffer;
    char* m_data;
    std::vector<std::exception_ptr> m_failures;

    // Each side writes its own counter on a cache line of its own, so that the two threads do not
    // take the line from each other at every block.
    alignas(64) std::atomic<std::uint64_t> m_published{0};  // blocks read; by the producer
    alignas(64) std::atomic<std::uint64_t> m_taken{0};      // blocks taken; by the consumer
    bool m_failed = false;       // producer's: a read failed, nothing follows
    bool m_tookFailure = false;  // consumer's: it took the failing block
};

}  // namespace velloran
