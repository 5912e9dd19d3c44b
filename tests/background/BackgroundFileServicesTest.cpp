#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedFiles.h"
#include "platform/OperationAbandoned.h"
#include "platform/background/BackgroundFileServices.h"

namespace velloran::test {
namespace {

using Clock = std::chrono::steady_clock;
using Files = BackgroundFileServices;

// Counts the wait slices, runs `during` in each (a window's events), gives the wait up once
// `abandon` is set, and counts the good moments to paint it is told of.
class TestWaiter : public Waiter {
public:
    void whileWaiting() override
    {
        ++slices;
        if (during)
            during();
    }
    bool abandonWait() override { return abandon; }
    void readingAhead() override { ++moments; }

    int slices = 0;
    int moments = 0;
    bool abandon = false;
    std::function<void()> during;
};

// The outcome of one read: its bytes, or the code it failed with.
struct ReadResult {
    std::string bytes;
    int code = 0;
    bool operator==(const ReadResult&) const = default;
};

// Throws what the read throws.
void readBlock(FileServices& files, std::int64_t offset, std::int32_t count)
{
    std::string buffer(static_cast<std::size_t>(count), '\0');
    files.read(offset, buffer.data(), count);
}

// dropBytes: as the check reads, with no buffer; the result then has no bytes.
ReadResult readOnce(FileServices& files, std::int64_t offset, std::int32_t count,
                    bool dropBytes = false)
{
    std::string buffer(dropBytes ? 0 : static_cast<std::size_t>(count), '\0');
    try {
        files.read(offset, dropBytes ? nullptr : buffer.data(), count);
        return {buffer, 0};
    } catch (const PlatformError& error) {
        return {"", error.code()};
    }
}

// The offset and size of a read as readsOf() gives it ("offset count").
std::pair<std::int64_t, std::int32_t> offsetAndCount(const std::string& read)
{
    const std::size_t space = read.find(' ');
    return {std::stoll(read.substr(0, space)), std::stoi(read.substr(space + 1))};
}

// Reads a file as the run does: whole blocks, then the partial last one, up to a failure.
std::vector<ReadResult> readAsTheRunDoes(FileServices& files, const std::string& path,
                                         std::int64_t size, std::int32_t block,
                                         bool dropBytes = false)
{
    files.open(path);
    std::vector<ReadResult> results;
    for (std::int64_t offset = 0; offset < size; offset += block) {
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(block, size - offset));
        results.push_back(readOnce(files, offset, count, dropBytes));
        if (results.back().code != 0)
            break;
    }
    files.close();
    return results;
}

class BackgroundFileServicesTest : public ::testing::Test {
protected:
    void addFile(const std::string& path, std::size_t size, std::int64_t failingByte = -1)
    {
        inner.files[path] = {contentOf(path, size), failingByte, 5};
    }

    std::vector<std::string> readsOf(const std::string& path)
    {
        std::vector<std::string> reads;
        for (const std::string& call : inner.callNames())
            if (call.rfind("read " + path + " ", 0) == 0)
                reads.push_back(call.substr(6 + path.size()));
        return reads;
    }

    const std::thread::id caller = std::this_thread::get_id();
    ScriptedFiles inner;
    TestWaiter waiter;
    std::optional<Files> files{std::in_place, inner, waiter};
};

TEST_F(BackgroundFileServicesTest, EveryOperationRunsOnTheWorkerAndReturnsWhatTheInnerDid)
{
    addFile("D:\\A.TXT", 10);
    const FolderListing listing = files->listFolder("D:\\DOCS\\");
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[1].name, "a\\b");
    EXPECT_EQ(listing.entries[1].failure, 84);
    EXPECT_EQ(listing.failure, 5);
    EXPECT_EQ(files->volumeLabel("D:\\"), "MYLABEL");
    EXPECT_EQ(files->fileSize("D:\\A.TXT"), 10);
    EXPECT_EQ(files->drives().size(), 2u);
    EXPECT_EQ(files->filesInFolder("C:\\save\\"), 3);
    EXPECT_EQ(files->folderIdentity("C:\\save\\"), (FolderIdentity{7, 11}));
    files->openRescueFolder("C:\\save\\", {7, 11});
    files->createFolder("C:\\save\\new\\");
    files->copyFile("D:\\A.TXT", "C:\\save\\", true);
    files->closeRescueFolder();
    EXPECT_EQ(files->subfolders("C:\\"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(files->currentFolder('C'), "C:\\");
    files->open("D:\\A.TXT");
    EXPECT_EQ(readOnce(*files, 0, 10).bytes, inner.files["D:\\A.TXT"].content);
    files->close();

    for (const ScriptedFiles::Call& call : inner.calls())
        EXPECT_NE(call.thread, caller) << call.what;
    EXPECT_FALSE(inner.overlapped());
}

TEST_F(BackgroundFileServicesTest, FailuresReachTheCallerUnchanged)
{
    const std::vector<std::pair<std::function<void()>, int>> cases = {
        {[&] { files->fileSize("D:\\MISSING"); }, 2},
        {[&] { files->open("D:\\MISSING"); }, 2},
        {[&] { files->createFolder("C:\\save\\exists\\"); }, 17},
        {[&] { readBlock(*files, 0, 1); }, 9},
    };
    for (const auto& [call, code] : cases) {
        try {
            call();
            ADD_FAILURE() << "no failure, expected " << code;
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), code);
        }
    }
}

// Whatever the read-ahead does, each read gives what a direct read of the inner gives: the
// same bytes, the same failure at the same block with the same code, and nothing read past a
// failure or the file's end.
TEST_F(BackgroundFileServicesTest, ReadsGiveExactlyWhatDirectReadsGive)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::int32_t block;
        std::int64_t failingByte;
    };
    const std::vector<Case> cases = {
        {"whole blocks", 64 * 1024, 512, -1},
        {"a partial last block", 1000, 512, -1},
        {"one short block", 100, 512, -1},
        {"a failure in block 2", 8 * 512, 512, 2 * 512 + 7},
        {"a failure in the partial last block", 1000, 512, 999},
        {"large blocks", 3 * 65536 + 5, 65536, -1},
        {"many more blocks than the read-ahead holds", 3000 * 512 + 1, 512, 2500 * 512},
        {"large blocks, many times the read-ahead", 13 * 1024 * 1024 + 5, 1024 * 1024, -1},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("D:\\") + c.name;
        addFile(path, c.size, c.failingByte);
        const auto direct =
            readAsTheRunDoes(inner, path, static_cast<std::int64_t>(c.size), c.block);
        const std::vector<std::string> directReads = readsOf(path);
        // As the check reads (dropping the bytes), then wanting them, then each way again:
        // a stream read ahead for the one serves the other only as that one asked.
        for (const bool drop : {false, true, false, true}) {
            const std::string how = drop ? ", bytes dropped" : ", bytes kept";
            const std::size_t before = readsOf(path).size();
            const auto background =
                readAsTheRunDoes(*files, path, static_cast<std::int64_t>(c.size), c.block, drop);
            // The background close is queued without waiting: let it run before the next
            // case reads the inner directly.
            ASSERT_TRUE(files->idleWithin(std::chrono::seconds(10))) << c.name << how;
            std::vector<ReadResult> expected = direct;
            if (drop)
                for (ReadResult& outcome : expected)
                    outcome.bytes.clear();
            EXPECT_EQ(background, expected) << c.name << how;
            // The worker read the very blocks the direct reading did, each once: none past the
            // failure or the end. Only a guess read right after the open, as the previous file
            // was read, may come first when it was not what the caller asked for: blocks from
            // the start, no more than a read-ahead that keeps its bytes holds.
            const std::vector<std::string> allReads = readsOf(path);
            const std::vector<std::string> backgroundReads(
                allReads.begin() + static_cast<std::ptrdiff_t>(before), allReads.end());
            ASSERT_GE(backgroundReads.size(), directReads.size()) << c.name << how;
            const std::size_t guessed = backgroundReads.size() - directReads.size();
            std::int64_t guessedBytes = 0;
            std::int64_t guessBlock = 0;
            for (std::size_t i = 0; i < guessed; ++i) {
                const auto [offset, count] = offsetAndCount(backgroundReads[i]);
                EXPECT_EQ(offset, guessedBytes) << c.name << how << ": " << backgroundReads[i];
                guessedBytes += count;
                guessBlock = count;
            }
            EXPECT_LE(guessedBytes,
                      std::max<std::int64_t>(ReadAheadStream::BufferBytes, guessBlock))
                << c.name << how;
            EXPECT_EQ(std::vector<std::string>(backgroundReads.begin() +
                                                   static_cast<std::ptrdiff_t>(guessed),
                                               backgroundReads.end()),
                      directReads)
                << c.name << how;
        }
    }
    EXPECT_FALSE(inner.overlapped());
}

// The sizes of a folder's files come with its listing, in the same hand-off, each exactly what
// asking for it gave; asked a second time, a size comes from the medium again.
TEST_F(BackgroundFileServicesTest, SizesComeWithTheListingEachAsAskingForItGave)
{
    addFile("D:\\DOCS\\A.TXT", 10);
    EXPECT_EQ(files->listFolder("D:\\DOCS\\").entries.size(), 2u);
    const auto afterListing = inner.callNames().size();
    EXPECT_EQ(files->fileSize("D:\\DOCS\\A.TXT"), 10);
    EXPECT_EQ(inner.callNames().size(), afterListing);
    EXPECT_EQ(files->fileSize("D:\\DOCS\\A.TXT"), 10);
    EXPECT_EQ(inner.callNames().size(), afterListing + 1);

    inner.files.erase("D:\\DOCS\\A.TXT");
    files->listFolder("D:\\DOCS\\");
    try {
        files->fileSize("D:\\DOCS\\A.TXT");
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), 2);
    }
    const std::vector<std::string> calls = inner.callNames();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "size D:\\DOCS\\a\\b"), 0)
        << "a failing entry is not asked for";
}

TEST_F(BackgroundFileServicesTest, AReadElsewhereStartsANewStreamThere)
{
    addFile("D:\\F", 10 * 512);
    files->open("D:\\F");
    EXPECT_EQ(readOnce(*files, 0, 512).bytes, inner.files["D:\\F"].content.substr(0, 512));
    // Another block size, and then a jump back: each is served as read.
    EXPECT_EQ(readOnce(*files, 512, 1024).bytes, inner.files["D:\\F"].content.substr(512, 1024));
    EXPECT_EQ(readOnce(*files, 100, 10).bytes, inner.files["D:\\F"].content.substr(100, 10));
    // Bytes wanted after reads that dropped them come from the medium, not from nowhere.
    EXPECT_EQ(readOnce(*files, 110, 512, true).code, 0);
    EXPECT_EQ(readOnce(*files, 622, 512).bytes, inner.files["D:\\F"].content.substr(622, 512));
    files->close();
    // A closed file has nothing to read, whatever was read ahead.
    EXPECT_EQ(readOnce(*files, 110, 10).code, 9);
}

// The caller hears once per read-ahead, as it takes the first block, that the worker has reading
// before it; not when nothing follows that block.
TEST_F(BackgroundFileServicesTest, TheWaiterHearsOfEachReadAheadThatHasBlocksToGo)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::int64_t failingByte;
        int moments;
    };
    const Case cases[] = {
        {"blocks to go", 4 * 512 + 10, -1, 1},
        {"one block", 512, -1, 0},
        {"the first block fails", 4 * 512, 3, 0},
        {"a later block fails", 4 * 512, 1024, 1},
    };
    for (const Case& c : cases) {
        addFile("D:\\F", c.size, c.failingByte);
        waiter.moments = 0;
        for (const bool dropBytes : {false, true}) {
            readAsTheRunDoes(*files, "D:\\F", static_cast<std::int64_t>(c.size), 512, dropBytes);
            EXPECT_EQ(waiter.moments, c.moments * (dropBytes ? 2 : 1)) << c.what;
        }
    }
    // A read elsewhere starts a new read-ahead, and a new moment.
    addFile("D:\\F", 8 * 512);
    waiter.moments = 0;
    files->open("D:\\F");
    readOnce(*files, 0, 512);
    readOnce(*files, 512, 512);
    readOnce(*files, 0, 1024);
    files->close();
    EXPECT_EQ(waiter.moments, 2);
}

// The worker reads a file's first block right after opening it, but not for an open the caller
// gave up on: an abort sends the medium no new read.
TEST_F(BackgroundFileServicesTest, AnOpenGivenUpReadsNothingAhead)
{
    addFile("D:\\FIRST", 4 * 512);
    addFile("D:\\SLOW", 4 * 512);
    // The first file sets the block size the next open reads ahead in.
    files->open("D:\\FIRST");
    ASSERT_EQ(readOnce(*files, 0, 512).code, 0);
    files->close();
    ASSERT_TRUE(files->idleWithin(10s));
    const std::size_t before = readsOf("D:\\FIRST").size();
    files->open("D:\\FIRST");
    ASSERT_TRUE(files->idleWithin(10s));
    const std::vector<std::string> reads = readsOf("D:\\FIRST");
    ASSERT_GT(reads.size(), before);
    EXPECT_EQ(reads[before], "0 512") << "read ahead after the open";
    files->close();

    inner.stuckPath = "D:\\SLOW";
    waiter.during = [&] {
        if (waiter.slices == 3)
            waiter.abandon = true;
    };
    EXPECT_THROW(files->open("D:\\SLOW"), OperationAbandoned);
    inner.stuck.open();
    files->close();
    ASSERT_TRUE(files->idleWithin(10s));
    const std::vector<std::string> calls = inner.callNames();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"open D:\\SLOW", "size D:\\SLOW", "close"}));
}

TEST_F(BackgroundFileServicesTest, AStuckReadKeepsTheWaiterRunningAndAnAbortAbandonsIt)
{
    addFile("D:\\STUCK", 8 * 512);
    addFile("D:\\NEXT", 512);
    inner.stuckPath = "D:\\STUCK";
    inner.stuckOffset = 3 * 512;
    files->open("D:\\STUCK");
    for (int block = 0; block < 3; ++block)
        ASSERT_EQ(readOnce(*files, block * 512, 512).code, 0);

    // The user presses abort a few frames into the stuck read.
    waiter.during = [&] {
        if (waiter.slices == 5)
            waiter.abandon = true;
    };
    const Clock::time_point start = Clock::now();
    EXPECT_THROW(readBlock(*files, 3 * 512, 512), OperationAbandoned);
    EXPECT_LT(Clock::now() - start, 10s);  // only a hang fails this
    EXPECT_EQ(waiter.slices, 5);
    EXPECT_EQ(files->waiting(), Files::Waiting::Nothing);
    // The run closes the file: queued behind the stuck read, it does not wait for it.
    files->close();

    // The next run waits for the medium without holding the caller, and sees none of what the
    // stuck read returns.
    waiter.abandon = false;
    waiter.during = [&] {
        if (waiter.slices == 10)
            inner.stuck.open();
    };
    files->open("D:\\NEXT");
    EXPECT_EQ(readOnce(*files, 0, 512).bytes, inner.files["D:\\NEXT"].content);
    files->close();
    ASSERT_TRUE(files->idleWithin(10s));
    const std::vector<std::string> calls = inner.callNames();
    const std::vector<std::string> tail(calls.end() - 5, calls.end());
    // The stuck read's file was closed once the read returned, before anything else ran.
    EXPECT_EQ(tail, (std::vector<std::string>{"close", "open D:\\NEXT", "size D:\\NEXT",
                                              "read D:\\NEXT 0 512", "close"}));
    EXPECT_FALSE(inner.overlapped());
}

TEST_F(BackgroundFileServicesTest, AnAbandonedCopyIsCancelledAndAQueuedOneNeverStarts)
{
    inner.copiesHang = true;
    waiter.during = [&] {
        if (waiter.slices == 3)
            waiter.abandon = true;
    };
    EXPECT_THROW(files->copyFile("D:\\A", "C:\\save\\", true), OperationAbandoned);
    EXPECT_EQ(inner.cancels(), 1);

    // Behind a stuck read, a copy given up before it starts is never made.
    inner.copiesHang = false;
    addFile("D:\\STUCK", 512);
    inner.stuckPath = "D:\\STUCK";
    inner.stuckOffset = 0;
    waiter.abandon = false;
    files->open("D:\\STUCK");
    waiter.slices = 0;
    EXPECT_THROW(readBlock(*files, 0, 512), OperationAbandoned);
    waiter.slices = 0;
    EXPECT_THROW(files->copyFile("D:\\B", "C:\\save\\", true), OperationAbandoned);
    inner.stuck.open();
    ASSERT_TRUE(files->idleWithin(10s));
    const std::vector<std::string> calls = inner.callNames();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "copy D:\\B C:\\save\\"), 0);
    EXPECT_EQ(inner.cancels(), 1);
}

TEST_F(BackgroundFileServicesTest, AfterShutDownNothingStartsAndAStuckWorkerIsReported)
{
    addFile("D:\\STUCK", 4 * 512);
    inner.stuckPath = "D:\\STUCK";
    inner.stuckOffset = 0;
    files->open("D:\\STUCK");
    // The window closes during the stuck read, once the worker is in it.
    waiter.during = [&] {
        const std::vector<std::string> calls = inner.callNames();
        if (calls.back() == "read D:\\STUCK 0 512")
            files->shutDown();
    };
    EXPECT_THROW(readBlock(*files, 0, 512), OperationAbandoned);

    const Clock::time_point start = Clock::now();
    EXPECT_THROW(files->drives(), OperationAbandoned);
    EXPECT_THROW(files->open("D:\\STUCK"), OperationAbandoned);
    EXPECT_THROW(files->copyFile("D:\\STUCK", "C:\\save\\", true), OperationAbandoned);
    EXPECT_THROW(readBlock(*files, 512, 512), OperationAbandoned);
    files->close();  // queued, not waited for
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(files->idleWithin(20ms));

    inner.stuck.open();
    EXPECT_TRUE(files->idleWithin(10s));
    const std::vector<std::string> calls = inner.callNames();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"read D:\\STUCK 0 512", "close"}));
}

TEST_F(BackgroundFileServicesTest, AShutDownDuringAReadsWaitLeavesTheWaitingReadIntact)
{
    addFile("D:\\STUCK", 4 * 512);
    inner.stuckPath = "D:\\STUCK";
    inner.stuckOffset = 0;
    files->open("D:\\STUCK");
    // The window closes during the read's wait, and the worker lets the stream go before the
    // wait looks at it again.
    waiter.during = [&] {
        if (inner.callNames().back() != "read D:\\STUCK 0 512" || waiter.slices > 1000)
            return;
        files->shutDown();
        inner.stuck.open();
        ASSERT_TRUE(files->idleWithin(10s));
        std::this_thread::sleep_for(50ms);
        waiter.slices = 1000;
    };
    // The read finished before the wait looked again: its bytes or an abandoned wait, either
    // stands; what counts is that the wait still had its stream.
    try {
        readBlock(*files, 0, 512);
    } catch (const OperationAbandoned&) {
    }
    EXPECT_GE(waiter.slices, 1000);
}

TEST_F(BackgroundFileServicesTest, CallsMadeWhileWaitingQueueBehindTheOperationInProgress)
{
    addFile("D:\\SLOW", 512);
    inner.stuckPath = "D:\\SLOW";
    inner.stuckOffset = 0;
    std::vector<DriveInfo> drives;
    std::string label;
    waiter.during = [&] {
        if (waiter.slices != 2)
            return;
        // A handler run by the window's events: the drive list refreshed. It can only be
        // answered once the read is done.
        inner.stuck.open();
        drives = files->drives();
        label = files->volumeLabel("D:\\");
    };
    files->open("D:\\SLOW");
    EXPECT_EQ(readOnce(*files, 0, 512).bytes, inner.files["D:\\SLOW"].content);
    EXPECT_EQ(drives.size(), 2u);
    EXPECT_EQ(label, "MYLABEL");
    const std::vector<std::string> calls = inner.callNames();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"read D:\\SLOW 0 512", "drives", "label D:\\"}));
    EXPECT_FALSE(inner.overlapped());
}

}  // namespace
}  // namespace velloran::test
