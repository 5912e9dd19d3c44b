#include <gtest/gtest.h>

#include "platform/background/ReadAheadStream.h"

namespace velloran {
namespace {

TEST(ReadAheadStreamTest, DepthKeepsOneStreamWithinItsBufferAndASmallFileWithinItsBlocks)
{
    using Bytes = ReadAheadStream::Bytes;
    struct Case {
        std::int32_t block;
        std::int64_t fileSize;
        Bytes bytes;
        std::size_t depth;
    };
    const Case cases[] = {
        {512, -1, Bytes::Kept, ReadAheadStream::MaxDepth},
        {65536, -1, Bytes::Kept, ReadAheadStream::BufferBytes / 65536},
        {64 * 1024 * 1024, -1, Bytes::Kept, 1},
        {512, 1000, Bytes::Kept, 2},
        {512, 0, Bytes::Kept, 1},
        {0, -1, Bytes::Kept, ReadAheadStream::MaxDepth},
        // Dropped bytes take no room: only the lead and the file's blocks bound the depth.
        {65536, -1, Bytes::Dropped, ReadAheadStream::MaxDepth},
        {64 * 1024 * 1024, -1, Bytes::Dropped, ReadAheadStream::MaxDepth},
        {65536, 4 * 1024 * 1024, Bytes::Dropped, 65},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAheadStream::depthFor(c.block, c.fileSize, c.bytes), c.depth)
            << c.block << " " << c.fileSize << " " << static_cast<int>(c.bytes);
}

// A stream whose bytes are dropped reads with no destination and serves no read that wants
// bytes: that read must go to the medium again.
TEST(ReadAheadStreamTest, DroppedBytesAreReadWithoutABufferAndNeverServedAsBytes)
{
    ReadAheadStream stream(0, 65536, 4 * 65536, 4, false, ReadAheadStream::Bytes::Dropped);
    ReadAheadStream::Block block;
    ASSERT_TRUE(stream.nextToRead(block));
    EXPECT_EQ(block.data, nullptr);
    stream.publish(nullptr);
    EXPECT_TRUE(stream.servesNext(0, 65536, false));
    EXPECT_FALSE(stream.servesNext(0, 65536, true));
    ASSERT_TRUE(stream.nextReady());
    EXPECT_FALSE(stream.take(nullptr));

    ReadAheadStream kept(0, 512, 4 * 512, 4);
    EXPECT_TRUE(kept.servesNext(0, 512, false)) << "kept bytes may still be dropped";
    EXPECT_TRUE(kept.servesNext(0, 512, true));
}

TEST(ReadAheadStreamTest, PlansTheCallersBlocksAndStopsAtTheEndOrAFailure)
{
    ReadAheadStream stream(0, 512, 1300, 4);
    ReadAheadStream::Block block;
    std::vector<std::pair<std::int64_t, std::int32_t>> planned;
    while (stream.nextToRead(block)) {
        planned.emplace_back(block.offset, block.count);
        stream.publish(nullptr);
    }
    EXPECT_EQ(planned, (std::vector<std::pair<std::int64_t, std::int32_t>>{
                           {0, 512}, {512, 512}, {1024, 276}}));
    EXPECT_TRUE(stream.servesNext(0, 512, true));
    EXPECT_FALSE(stream.servesNext(0, 276, true));
    char taken[512];
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(stream.finished()) << i;
        ASSERT_TRUE(stream.nextReady());
        EXPECT_FALSE(stream.take(taken));
    }
    EXPECT_TRUE(stream.finished()) << "the partial last block was taken";

    ReadAheadStream failing(0, 512, -1, 8);
    ASSERT_TRUE(failing.nextToRead(block));
    failing.publish(std::make_exception_ptr(1));
    EXPECT_FALSE(failing.nextToRead(block));
    char byte = 0;
    EXPECT_FALSE(failing.finished());
    EXPECT_TRUE(failing.take(&byte));
    EXPECT_TRUE(failing.finished()) << "nothing follows a failure";
    // Nothing follows a failure: the next read starts anew.
    EXPECT_FALSE(failing.servesNext(512, 512, true));
}

// The producer says when it stops for want of room, so that a consumer's take tells it there
// is room again; a guess also stops sooner, until its first block is taken.
TEST(ReadAheadStreamTest, SaysWhenItStopsForRoomUntilATakeMakesSome)
{
    ReadAheadStream stream(0, 512, 10 * 512, 2);
    ReadAheadStream::Block block;
    char buffer[512];
    ASSERT_TRUE(stream.nextToRead(block));
    stream.publish(nullptr);
    ASSERT_TRUE(stream.nextToRead(block));
    stream.publish(nullptr);
    EXPECT_FALSE(stream.waitsForRoom());
    EXPECT_FALSE(stream.nextToRead(block)) << "two blocks fill a depth of two";
    EXPECT_TRUE(stream.waitsForRoom());
    EXPECT_FALSE(stream.readable());

    ASSERT_TRUE(stream.nextReady());
    EXPECT_FALSE(stream.take(buffer));
    EXPECT_TRUE(stream.waitsForRoom()) << "the take that made room sees the producer waiting";
    EXPECT_TRUE(stream.readable());
    ASSERT_TRUE(stream.nextToRead(block));
    EXPECT_EQ(block.offset, 2 * 512);
    EXPECT_FALSE(stream.waitsForRoom()) << "going on, the producer no longer waits";

    // A guess that drops its bytes could run far ahead; until its first block is taken it
    // reads no more than a stream that keeps them holds.
    constexpr std::int32_t Large = 65536;
    constexpr std::size_t Held = ReadAheadStream::BufferBytes / Large;
    ReadAheadStream guess(0, Large, 40 * Large, 41, true, ReadAheadStream::Bytes::Dropped);
    for (std::size_t i = 0; i < Held; ++i) {
        ASSERT_TRUE(guess.nextToRead(block)) << i;
        guess.publish(nullptr);
    }
    EXPECT_FALSE(guess.nextToRead(block)) << "a guess holds until it is taken";
    EXPECT_TRUE(guess.waitsForRoom());
    ASSERT_TRUE(guess.nextReady());
    EXPECT_FALSE(guess.take(nullptr));
    EXPECT_TRUE(guess.waitsForRoom());
    for (std::size_t i = Held; i < 40; ++i) {
        ASSERT_TRUE(guess.nextToRead(block)) << "taken, it runs its whole depth: " << i;
        guess.publish(nullptr);
    }
    EXPECT_FALSE(guess.nextToRead(block)) << "and stops at the file's end";
}

// A waiting consumer waits for what the producer releases: blocks published after the last
// release are ready but not released until the next one.
TEST(ReadAheadStreamTest, ReleasedCoversWhatWasPublishedAtTheReleaseUntilItIsTaken)
{
    ReadAheadStream stream(0, 512, 10 * 512, 8);
    ReadAheadStream::Block block;
    const auto publishOne = [&] {
        ASSERT_TRUE(stream.nextToRead(block));
        stream.publish(nullptr);
    };
    publishOne();
    EXPECT_TRUE(stream.nextReady());
    EXPECT_FALSE(stream.released());
    publishOne();
    stream.release();
    publishOne();
    EXPECT_TRUE(stream.released());
    EXPECT_FALSE(stream.take(nullptr));
    EXPECT_TRUE(stream.released());
    EXPECT_FALSE(stream.take(nullptr));
    EXPECT_FALSE(stream.released()) << "both released blocks are taken";
    EXPECT_TRUE(stream.nextReady()) << "the third is ready all the same";
}

// The producer tells the consumer once, ahead of time, that its last block is near, so that a
// consumer about to need the next file is awake when it comes; only a stream of known size can.
TEST(ReadAheadStreamTest, AnnouncesItsEndOnceWhenTheBlocksLeftTakeLittleTime)
{
    using namespace std::chrono_literals;
    struct Case {
        std::int64_t fileSize;
        int published;  // blocks read before the question
        std::chrono::nanoseconds perBlock;
        bool announces;
    };
    const Case cases[] = {
        {10 * 512, 5, 10us, true},       // 5 blocks left, 50 us
        {10 * 512, 4, 10us, false},      // 6 blocks left, 60 us
        {10 * 512 + 1, 5, 10us, false},  // a partial last block counts as one
        {10 * 512, 9, 50us, true},       // only the last one left
        {10 * 512, 10, 1us, false},      // nothing left to read: the end itself wakes the consumer
        {-1, 5, 1us, false},             // an unknown size has no known end
        {0, 1, 1us, false},              // an empty file's one (empty) block was the last
        {std::int64_t{1} << 40, 1, 60s, false},  // a slow block times many blocks: no overflow
    };
    for (const Case& c : cases) {
        ReadAheadStream stream(0, 512, c.fileSize, 16);
        ReadAheadStream::Block block;
        for (int i = 0; i < c.published; ++i) {
            ASSERT_TRUE(stream.nextToRead(block));
            stream.publish(nullptr);
        }
        EXPECT_EQ(stream.announceEndWithin(c.perBlock, 50us), c.announces)
            << c.fileSize << " " << c.published << " " << c.perBlock.count();
        EXPECT_EQ(stream.endsSoon(), c.announces);
        EXPECT_FALSE(stream.announceEndWithin(c.perBlock, 50us)) << "said once per stream";
        EXPECT_EQ(stream.endsSoon(), c.announces);
    }
}

}  // namespace
}  // namespace velloran
