#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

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
    // Whether the caller wants the bytes. Dropped bytes need no buffer: the blocks are read with
    // no destination (see FileServices::read), so the read-ahead costs no memory and may run as
    // far ahead as MaxDepth allows, and such a stream serves only reads that drop their bytes.
    enum class Bytes { Kept, Dropped };

    // fileSize < 0: unknown; the blocks then go on until a read fails. A guess (a stream the
    // caller has not asked for yet) reads no further ahead than a stream that keeps its bytes
    // may hold (BufferBytes, at least one block) until the caller takes its first block: a
    // wrong guess costs no more than that.
    // Its buffer comes from `pool` (none: a buffer of its own) and goes back there.
    ReadAheadStream(std::int64_t firstOffset, std::int32_t blockSize, std::int64_t fileSize,
                    std::size_t depth, bool guess = false, Bytes bytes = Bytes::Kept,
                    std::shared_ptr<BufferPool> pool = nullptr);
    ~ReadAheadStream();
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // What a caller may buffer per stream, whatever the block size. Small enough to stay in the
    // worker's processor cache: the kernel's copy into a buffer that has left it costs more than
    // the read itself on fast media. A disc drive needs 50 ms or more for 1 MiB, far longer
    // than the caller takes to use it, so there the read-ahead never runs out of room.
    static constexpr std::size_t BufferBytes = 1024 * 1024;
    // How far the worker may run ahead of the caller, in blocks.
    static constexpr std::size_t MaxDepth = 1024;
    // The depth that keeps one stream within BufferBytes (at least one block) when it keeps its
    // bytes, and within MaxDepth in any case; never more than the file's blocks.
    static std::size_t depthFor(std::int32_t blockSize, std::int64_t fileSize,
                                Bytes bytes = Bytes::Kept);

    // Producer side.
    struct Block {
        std::int64_t offset = 0;
        std::int32_t count = 0;
        char* data = nullptr;
    };
    // Whether a next block exists and has room; if so, which one to read. When it has no room
    // (a guess also waits for its first take), waitsForRoom() says so until the next call.
    bool nextToRead(Block& block);
    // The block nextToRead() gave has been read; `failure` is what the read threw, if anything.
    // A failure ends the stream.
    void publish(std::exception_ptr failure);
    // The blocks published so far are worth waking a waiting consumer for.
    void release();
    // Once per stream: true when the blocks still to read, at `perBlock` each, take no longer
    // than `within`; the consumer's endsSoon() then says so.
    bool announceEndWithin(std::chrono::nanoseconds perBlock, std::chrono::nanoseconds within);

    // Consumer side.
    // Whether the caller's next read is this stream's next block, with the bytes when it wants
    // them.
    bool servesNext(std::int64_t offset, std::int32_t count, bool wantsBytes) const;
    bool nextReady();
    // Whether the producer has released a block not yet taken: what a consumer that has to wait
    // waits for, so that it wakes for a batch of blocks rather than for each.
    bool released() const;
    // Copies the next (ready) block out (a null buffer: drops it; a stream that drops its bytes
    // takes only a null one), moves past it and returns its failure, if any.
    std::exception_ptr take(char* buffer);
    // Whether the producer stopped for want of room, as of its last look: after a take that
    // says so, the producer is to be told there is room again.
    bool waitsForRoom() const;
    // Whether every block the stream will give has been taken (the last one, or a failure).
    bool finished() const;
    // Whether the consumer has taken exactly one block.
    bool tookOnlyFirst() const;
    // Whether the producer expects to read its last block soon (announceEndWithin).
    bool endsSoon() const { return m_endsSoon.load(std::memory_order_relaxed); }

    // Either side, or anyone holding the stream while neither uses it.
    // Blocks published and not yet taken.
    std::size_t buffered() const;
    // Whether a next block exists and has room now (nextToRead() without its side effects).
    bool readable() const;
    std::size_t depth() const { return m_depth; }

private:
    bool plannedBlock(std::uint64_t index, std::int64_t& offset, std::int32_t& count) const;
    bool failed() const;
    // Whether block `index` has room while `taken` blocks are taken.
    bool hasRoom(std::uint64_t index, std::uint64_t taken) const;

    static constexpr std::uint64_t NoFailure = ~std::uint64_t{0};

    const std::int64_t m_firstOffset;
    const std::int32_t m_blockSize;
    const std::int64_t m_fileSize;
    const std::size_t m_depth;
    // How far ahead the stream reads before the caller's first take: a guess holds sooner.
    const std::size_t m_unconfirmedDepth;
    // How many blocks the stream plans in all; 0 for an unknown size.
    const std::uint64_t m_knownBlocks;
    const Bytes m_bytes;
    std::shared_ptr<BufferPool> m_pool;
    BufferPool::Buffer m_buffer;
    char* m_data = nullptr;
    // A failure ends the stream, so there is at most one: its block's index, written once before
    // that block is published, and what the read threw.
    std::atomic<std::uint64_t> m_failureIndex{NoFailure};
    std::exception_ptr m_failure;

    // Each side writes its own counter on a cache line of its own, and keeps the last value it
    // saw of the other's, reading the other's line again only when that value runs out: the
    // two threads do not take a line from each other at every block.
    alignas(64) std::atomic<std::uint64_t> m_published{0};  // blocks read; by the producer
    std::atomic<std::uint64_t> m_released{0};               // by the producer
    std::uint64_t m_takenSeen = 0;                          // producer's
    // Written by the producer only when it stops or goes on, read at every take.
    alignas(64) std::atomic<bool> m_waitsForRoom{false};
    // Written by the producer once, read by it at every block and by the consumer as it waits:
    // not on the consumer's line, which every take writes.
    std::atomic<bool> m_endsSoon{false};
    alignas(64) std::atomic<std::uint64_t> m_taken{0};  // blocks taken; by the consumer
    std::uint64_t m_publishedSeen = 0;                  // consumer's
    bool m_tookFailure = false;                         // consumer's
};

}  // namespace velloran
