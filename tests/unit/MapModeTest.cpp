/*
 * Tests map mode, where a damaged file is read to its end and each failed sector becomes a range
 * of its own instead of stopping the file. MapMode adds drive D, starts the form, turns mapMode on
 * and reads results from the form's lastRun record, errorList, checkedList and the message list.
 * MapRescue adds a rescue folder on C, so copies are written from the check's own reads, with a
 * map file beside each partial copy. LaterPass runs again on the same fake disc after healing its
 * reads, showing how a second pass reads only the gaps an earlier map left and when it must keep
 * the earlier copy as it stands. In the numbers below, ranges fall on 2,048-byte sectors.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "RunTexts.h"
#include "fakes/FakeApp.h"
#include "fakes/FakeDigests.h"
#include "model/RangeMap.h"
#include "report/ReportText.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

struct MapMode : ::testing::Test {
    FakeApp app;
    void SetUp() override
    {
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.form.start();
        // mapMode is set after start and before each run; a test that sets it to false gets the
        // default mode.
        app.settings.mapMode = true;
    }
    // Starts the check and returns the record it leaves in the form's state; the reference is to
    // the form's state.
    const RunRecord& run()
    {
        app.form.startCheck();
        return app.form.state().lastRun;
    }
    // Renders each error row as the path in column 2, a bar, and the message in column 3.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (int r = 1; r <= app.errorList.rowCount(); ++r)
            out.push_back(app.errorList.cell(r, 2) + "|" + app.errorList.cell(r, 3));
        return out;
    }
    // Collects the path column of checkedList, one entry per checked file.
    std::vector<std::string> checked() const
    {
        std::vector<std::string> out;
        for (int r = 1; r <= app.checkedList.rowCount(); ++r)
            out.push_back(app.checkedList.cell(r, 2));
        return out;
    }
    // Renders a file's report ranges as offset+length followed by its status text, so whole range
    // lists compare as strings.
    static std::vector<std::string> ranges(const FileRecord& file)
    {
        std::vector<std::string> out;
        for (const ReportRange& range : reportRanges(file, ' '))
            out.push_back(std::to_string(range.offset) + "+" + std::to_string(range.length) + " " +
                          range.status);
        return out;
    }
};

}  // namespace

TEST_F(MapMode, EveryBadRangeOfAFileIsARowAndTheRestIsRead)
{
    // 20,000 bytes: nine whole sectors and a last one of 1,568 bytes. Three bad places: at the
    // start, in the middle, and in the last, partial sector.
    app.files.addFile("D:\\damaged.bin", 20000);
    app.files.addFile("D:\\sound.bin", 5000);
    // failRead's offsets name the first and last failing byte; here bytes 0 to 10 fall in sector 0
    // (0 to 2,047).
    app.files.failRead("D:\\damaged.bin", 0, 10, 23);
    // Bytes 9,000 and 9,001 lie in sector 4, bytes 8,192 to 10,239.
    app.files.failRead("D:\\damaged.bin", 9000, 9001, 5);
    // Byte 19,000 lies in the last sector, which starts at 9 × 2,048 = 18,432 and holds 20,000 −
    // 18,432 = 1,568 bytes.
    app.files.failRead("D:\\damaged.bin", 19000, 19000, 121);
    const RunRecord& record = run();

    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "D:\\damaged.bin|リードエラー 0～2,047の間にエラーあり",
                            "D:\\damaged.bin|リードエラー 8,192～10,239の間にエラーあり",
                            "D:\\damaged.bin|リードエラー 18,432～19,999の間にエラーあり"}));
    // Each failure keeps its own code, and the last one ends at the file's last byte, 19,999, not
    // at the end of a whole sector.
    ASSERT_EQ(record.failures.size(), 3u);
    EXPECT_EQ(record.failures[0].code, 23);
    EXPECT_EQ(record.failures[1].code, 5);
    EXPECT_EQ(record.failures[2].code, 121);
    EXPECT_EQ(record.failures[2].lastByte, 19999);
    // Between the unreadable sectors, sectors 1 to 3 (2,048 + 6,144) and 5 to 8 (10,240 + 8,192)
    // are read.
    EXPECT_EQ(
        ranges(record.files[0]),
        (std::vector<std::string>{"0+2048 unreadable", "2048+6144 read", "8192+2048 unreadable",
                                  "10240+8192 read", "18432+1568 unreadable"}));
    // A file with some ranges read and some not is Partial; a file read without failure is Ok.
    EXPECT_EQ(record.stateOf(record.files[0]), FileState::Partial);
    EXPECT_EQ(record.stateOf(record.files[1]), FileState::Ok);
    // Only the sound file stands among the sound files; the closing message counts files.
    EXPECT_EQ(checked(), (std::vector<std::string>{"D:\\sound.bin"}));
    EXPECT_EQ(messageTexts(app.messages),
              (std::vector<std::string>{"1個のファイルにエラーがあります"}));
    EXPECT_EQ(record.end, RunEnd::Errors);
    // No file is left open once the run has ended.
    EXPECT_FALSE(app.files.isOpen());
}

// With mapMode off, the first failure ends the file: one error row naming bytes 0 to 511, a single
// read, no map, and the file still stands in checkedList.
TEST_F(MapMode, DefaultModeStillStopsAFileAtItsFirstFailure)
{
    app.settings.mapMode = false;
    app.files.addFile("D:\\damaged.bin", 20000);
    app.files.failRead("D:\\damaged.bin", 0, 10, 23);
    app.files.failRead("D:\\damaged.bin", 9000, 9001, 5);
    const RunRecord& record = run();
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"D:\\damaged.bin|リードエラー 0～511の間にエラーあり"}));
    EXPECT_EQ(app.files.reads().size(), 1u);
    EXPECT_FALSE(record.files[0].map);
    EXPECT_EQ(checked(), (std::vector<std::string>{"D:\\damaged.bin"}));
}

TEST_F(MapMode, AStopLeavesWhatWasNotTriedUntriedAndNoFailureOfItsOwn)
{
    // a.bin is five sectors of 2,048 bytes; the read of its third sector, at offset 4096, fails
    // with code 4.
    app.files.addFile("D:\\a.bin", 10240);
    app.files.addFile("D:\\b.bin", 100);
    // The abort comes while the third sector's read is with the drive, which then fails it.
    app.files.failRead("D:\\a.bin", 4096, 4096, 4);
    // The abort is requested as that third read starts, so the failure it returns is not recorded:
    // no error row, and sectors 2 to 4 stay untried.
    app.files.beforeOp = [&](const std::string& op) {
        if (op == "read D:\\a.bin 4096 2048")
            app.form.requestAbort();
    };
    const RunRecord& record = run();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(ranges(record.files[0]),
              (std::vector<std::string>{"0+4096 read", "4096+6144 untried"}));
    EXPECT_EQ(record.stateOf(record.files[0]), FileState::Partial);
    // b.bin is never read, so it is NotReached and the run ends as Aborted.
    EXPECT_EQ(record.stateOf(record.files[1]), FileState::NotReached);
    EXPECT_EQ(record.end, RunEnd::Aborted);
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"中断しました"}));
}

TEST_F(MapMode, TheTimeLimitEndsTheRunAndSlowReadsAreMarked)
{
    app.settings.timeLimitSeconds = 10;
    app.files.addFile("D:\\a.bin", 10240);
    app.files.addFile("D:\\b.bin", 100);
    // Every read takes 3 s: the fifth would start past the limit.
    app.files.beforeOp = [&](const std::string& op) {
        if (op.rfind("read ", 0) == 0)
            app.clock.advance(std::chrono::seconds(3));
    };
    const RunRecord& record = run();
    EXPECT_EQ(app.files.reads().size(), 4u);
    // The four reads cover bytes 0 to 8,191 and are marked slow; the last 2,048 bytes stay
    // untried.
    EXPECT_EQ(ranges(record.files[0]),
              (std::vector<std::string>{"0+8192 read slow", "8192+2048 untried"}));
    EXPECT_EQ(record.stateOf(record.files[1]), FileState::NotReached);
    EXPECT_EQ(record.end, RunEnd::TimeLimit);
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"制限時間に達しました"}));
}

// Of the two files in the disc's SHA256SUMS, only the one read whole in order is verified; the one
// with a hole is NotVerifiable and Partial.
TEST_F(MapMode, AFileIsVerifiedOnlyWhenEveryByteWasReadInOrder)
{
    FakeDigests digests;
    app.files.digestMaker = &digests;
    const std::string whole(5000, 'w');
    const std::string holed(5000, 'h');
    const auto sha256 = [](const std::string& bytes) {
        return FakeDigests::of(DigestKind::Sha256, bytes);
    };
    app.files.addFile("D:\\SHA256SUMS",
                      sha256(whole) + "  whole.bin\n" + sha256(holed) + "  holed.bin\n");
    app.files.addFile("D:\\whole.bin", whole);
    app.files.addFile("D:\\holed.bin", holed);
    // Byte 2,048 starts sector 1, so only that sector of holed.bin fails.
    app.files.failRead("D:\\holed.bin", 2048, 2048, 23);
    const RunRecord& record = run();
    // Finds a record by its disc path; throwing out_of_range makes a missing file fail the test.
    const auto file = [&](const std::string& path) -> const FileRecord& {
        for (const FileRecord& f : record.files)
            if (*f.file.path == path)
                return f;
        throw std::out_of_range(path);
    };
    EXPECT_EQ(file("D:\\whole.bin").verification, Verification::Matches);
    EXPECT_EQ(file("D:\\holed.bin").verification, Verification::NotVerifiable);
    EXPECT_EQ(record.stateOf(file("D:\\holed.bin")), FileState::Partial);
}

namespace {

// Rescue mode with map mode: the copies come from the check's own reads.
struct MapRescue : MapMode {
    // Drive C and its folder are added before MapMode::SetUp starts the form, and the folder is
    // accepted after it.
    void SetUp() override
    {
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addFolder("C:\\save\\");
        MapMode::SetUp();
        app.acceptRescueFolder("C:\\save\\");
    }
    // Reads a file of the rescue folder, up to 1 GiB; an empty optional means no such file.
    std::optional<std::string> saved(const std::string& path)
    {
        return app.files.readSmallFile("C:\\save\\" + path, std::size_t{1} << 30);
    }
    // Byte i is 'a' + (i × 7) % 26, so every byte is a letter and a zero-filled gap shows: byte 1
    // is 'h', byte 4 is 'c'.
    static std::string pattern(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i * 7 % 26);
        return bytes;
    }
    const FileRecord& file(const RunRecord& record, const std::string& path)
    {
        for (const FileRecord& f : record.files)
            if (*f.file.path == path)
                return f;
        throw std::out_of_range(path);
    }
};

}  // namespace

TEST_F(MapRescue, ADamagedFileIsCopiedWithZerosWhereItFailedAndItsMapBesideIt)
{
    FakeDigests digests;
    app.files.digestMaker = &digests;
    const std::string damaged = pattern(10000);
    const std::string sound = pattern(3000);
    app.files.addFile("D:\\photos\\a.bin", damaged);
    app.files.addFile("D:\\photos\\b.bin", sound);
    app.files.addFile("D:\\lost.bin", pattern(100));
    // Byte 5,000 lies in sector 2, bytes 4,096 to 6,143, which the copy gets as zeros.
    app.files.failRead("D:\\photos\\a.bin", 5000, 5000, 23);
    // Every byte of lost.bin fails, so there is nothing to copy.
    app.files.failRead("D:\\lost.bin", 0, 99, 23);
    const RunRecord& record = run();

    std::string expected = damaged;
    std::fill_n(expected.begin() + 4096, 2048, '\0');
    EXPECT_EQ(saved("photos\\a.bin"), expected);
    const std::optional<std::string> mapText = saved("photos\\a.bin.map");
    ASSERT_TRUE(mapText);
    const std::optional<RangeMap> map = parseMapFile(*mapText);
    ASSERT_TRUE(map);
    // The map covers the whole 10,000 bytes: 4,096 read, 2,048 unreadable, and the last 10,000 −
    // 6,144 = 3,856 read.
    EXPECT_EQ(map->ranges, (std::vector<MappedRange>{{0, 4096, RangeStatus::Read},
                                                     {4096, 2048, RangeStatus::Unreadable},
                                                     {6144, 3856, RangeStatus::Read}}));
    EXPECT_EQ(saved("photos\\b.bin"), sound);
    EXPECT_FALSE(saved("photos\\b.bin.map"));
    EXPECT_FALSE(saved("lost.bin"));

    EXPECT_EQ(file(record, "D:\\photos\\a.bin").rescue, RescueState::Partial);
    EXPECT_EQ(file(record, "D:\\photos\\a.bin").rescueNote, "a.bin.map");
    EXPECT_EQ(file(record, "D:\\photos\\b.bin").rescue, RescueState::Copied);
    EXPECT_EQ(file(record, "D:\\lost.bin").rescue, RescueState::NotCopied);
    EXPECT_EQ(file(record, "D:\\lost.bin").rescueNote, "nothing of it could be read");
    // The list of the rescue folder holds whole copies only.
    EXPECT_EQ(saved("SHA256SUMS"), FakeDigests::of(DigestKind::Sha256, sound) + "  photos/b.bin\n");
    // The disc was read once: no copy went back to it.
    EXPECT_TRUE(app.files.copies().empty());
}

TEST_F(MapRescue, AMapNeverTakesTheNameOfAFileOfTheDisc)
{
    // The disc holds a file with the name a map would take, so the map gets a longer name and the
    // copy of the disc's own file keeps its content.
    app.files.addFile("D:\\a.bin", pattern(5000));
    app.files.addFile("D:\\a.bin.map", "the disc's own");
    app.files.failRead("D:\\a.bin", 0, 0, 23);
    const RunRecord& record = run();
    EXPECT_EQ(saved("a.bin.map"), "the disc's own");
    EXPECT_TRUE(saved("a.bin.map.velloran"));
    EXPECT_EQ(file(record, "D:\\a.bin").rescueNote, "a.bin.map.velloran");
}

// Earlier copies of both names are kept: one has a map beside it that the program did not write,
// and the other stands whole.
TEST_F(MapRescue, WhatAnEarlierRunRescuedIsNeverReplacedWithLess)
{
    // Both files fail at byte 0, so this run could make only partial copies.
    app.files.addFile("D:\\partial.bin", pattern(5000));
    app.files.addFile("D:\\whole.bin", pattern(5000));
    app.files.failRead("D:\\partial.bin", 0, 0, 23);
    app.files.failRead("D:\\whole.bin", 0, 0, 23);
    // An earlier partial copy with its map, and an earlier whole copy.
    app.files.addFile("C:\\save\\partial.bin", "earlier partial");
    app.files.addFile("C:\\save\\partial.bin.map", "earlier map");
    app.files.addFile("C:\\save\\whole.bin", "earlier whole");
    const RunRecord& record = run();
    EXPECT_EQ(saved("partial.bin"), "earlier partial");
    EXPECT_EQ(saved("partial.bin.map"), "earlier map");
    EXPECT_EQ(saved("whole.bin"), "earlier whole");
    EXPECT_FALSE(saved("whole.bin.map"));
    EXPECT_EQ(file(record, "D:\\partial.bin").rescueNote,
              "an earlier partial copy is kept: the map beside it was not written by Velloran");
    EXPECT_EQ(file(record, "D:\\whole.bin").rescueNote, "an earlier copy of that name is kept");
    // Nothing was left half made.
    EXPECT_EQ(app.log.matching("dropCopy C:\\save\\whole.bin").size(), 1u);
}

// An abort cancels the run's copies at once, as it does whole ones: nothing is left half made.
TEST_F(MapRescue, AnAbortStopsTheCopyAndLeavesNothing)
{
    app.files.addFile("D:\\a.bin", pattern(10240));
    app.files.beforeOp = [&](const std::string& op) {
        if (op == "read D:\\a.bin 4096 2048")
            app.form.requestAbort();
    };
    const RunRecord& record = run();
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::NotCopied);
    EXPECT_EQ(file(record, "D:\\a.bin").rescueNote, "stopped by an abort");
    EXPECT_FALSE(saved("a.bin"));
    EXPECT_FALSE(saved("a.bin.map"));
    EXPECT_TRUE(errors().empty());
}

// A time limit is no abort: the copy keeps what was read, its map says what was not tried.
TEST_F(MapRescue, ATimeLimitKeepsWhatWasReadWithTheRestUntried)
{
    app.settings.timeLimitSeconds = 10;
    app.files.addFile("D:\\a.bin", pattern(10240));
    // At 4 s per read the clock passes 10 s after the third read, so bytes 0 to 6,143 are read and
    // the last 4,096 bytes are untried.
    app.files.beforeOp = [&](const std::string& op) {
        if (op.rfind("read ", 0) == 0)
            app.clock.advance(std::chrono::seconds(4));
    };
    const RunRecord& record = run();
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::Partial);
    const std::optional<RangeMap> map = parseMapFile(saved("a.bin.map").value_or(""));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->ranges, (std::vector<MappedRange>{{0, 6144, RangeStatus::Read},
                                                     {6144, 4096, RangeStatus::Untried}}));
    std::string expected = pattern(10240);
    // The untried tail is written as zeros, so the copy keeps its full size of 10,240 bytes.
    std::fill(expected.begin() + 6144, expected.end(), '\0');
    EXPECT_EQ(saved("a.bin"), expected);
}

TEST_F(MapRescue, ACopyThatCannotBeWrittenIsAFailureOfTheFileAndLeavesNothing)
{
    app.files.addFile("D:\\a.bin", pattern(10000));
    // Writing the copy fails with code 28; that counts as a failure of the file and shows as an
    // error row.
    app.files.failOn(FakeFileServices::Op::WriteCopy, "C:\\save\\a.bin", 28);
    const RunRecord& record = run();
    EXPECT_EQ(errors(), (std::vector<std::string>{"D:\\a.bin|その他のエラー (28)"}));
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::NotCopied);
    EXPECT_EQ(file(record, "D:\\a.bin").rescueNote, "the copy failed (28)");
    EXPECT_FALSE(saved("a.bin"));
    // The file itself read whole.
    EXPECT_EQ(record.stateOf(record.files[0]), FileState::Ok);
}

namespace {

// A map that ddrescue wrote: comments first, as the program's own, but not its heading.
constexpr std::string_view DdrescueMap = "# Mapfile. Created by GNU ddrescue version 1.27\n"
                                         "# Command line: ddrescue /dev/sr0 a.bin a.bin.map\n"
                                         "0x0 +\n0x0 0x1000 -\n";

// The same disc again, in a drive that reads better: what the first pass could not read.
struct LaterPass : MapRescue {
    // Heals the reads of path and empties the read log, so the second run's reads can be compared
    // on their own.
    const RunRecord& secondPass(const std::string& path)
    {
        app.files.healReads(path);
        app.files.clearReads();
        return run();
    }
};

}  // namespace

TEST_F(LaterPass, ReadsOnlyTheGapsCompletesTheCopyAndRemovesItsMap)
{
    FakeDigests digests;
    app.files.digestMaker = &digests;
    const std::string content = pattern(20000);
    app.files.addFile("D:\\a.bin", content);
    // The modification time is set so the map records it; a later pass compares it with the
    // disc's.
    app.files.setModifiedTime("D:\\a.bin", 1247566923);
    app.files.failRead("D:\\a.bin", 0, 10, 23);
    app.files.failRead("D:\\a.bin", 9000, 9001, 23);
    app.files.failRead("D:\\a.bin", 19000, 19000, 23);
    // The first pass leaves sectors 0, 4 and 9 unreadable.
    ASSERT_EQ(file(run(), "D:\\a.bin").rescue, RescueState::Partial);
    ASSERT_TRUE(saved("a.bin.map"));

    // What the first pass read is never read again: a fault there now would show.
    app.files.healReads("D:\\a.bin");
    // A new fault in sector 2, which the first pass read, would show if the second pass read that
    // sector again.
    app.files.failRead("D:\\a.bin", 4096, 4096, 23);
    app.files.clearReads();
    const RunRecord& record = run();
    // Only the three gaps are read: sectors 0 and 4 whole, and the last, partial sector of 1,568
    // bytes.
    EXPECT_EQ(app.files.reads(),
              (std::vector<std::string>{"read D:\\a.bin 0 2048", "read D:\\a.bin 8192 2048",
                                        "read D:\\a.bin 18432 1568"}));
    EXPECT_EQ(saved("a.bin"), content);
    EXPECT_FALSE(saved("a.bin.map"));
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::Copied);
    EXPECT_EQ(file(record, "D:\\a.bin").rescueNote, "completed from an earlier partial copy");
    EXPECT_EQ(record.stateOf(record.files[0]), FileState::Ok);
    EXPECT_TRUE(errors().empty());
    // Written in place, never made anew.
    EXPECT_EQ(app.log.matching("reopenCopy C:\\save\\a.bin 20000").size(), 1u);
    // The record of the folder's top no longer names the map.
    EXPECT_EQ(saved("velloran-rescue.txt").value_or("").find("a.bin.map"), std::string::npos);
    // The whole copy, read back, is in the folder's checksum list.
    EXPECT_EQ(saved("SHA256SUMS"), FakeDigests::of(DigestKind::Sha256, content) + "  a.bin\n");
}

TEST_F(LaterPass, WhatStillFailsKeepsEveryRescuedByteAndTheMapSaysSo)
{
    // Six sectors; the first pass fails sectors 2 to 4 (bytes 4,096 to 10,239).
    const std::string content = pattern(12288);
    app.files.addFile("D:\\photos\\a.bin", content);
    app.files.failRead("D:\\photos\\a.bin", 4096, 10239, 23);
    run();
    // The second drive reads all but the middle sector; the first pass's bytes stay.
    app.files.healReads("D:\\photos\\a.bin");
    // The second pass fails only sector 3; sectors 2 and 4 are read into the copy, while sectors
    // read in the first pass stay.
    app.files.failRead("D:\\photos\\a.bin", 6144, 8191, 23);
    app.files.clearReads();
    const RunRecord& record = run();

    std::string expected = content;
    std::fill_n(expected.begin() + 6144, 2048, '\0');
    EXPECT_EQ(saved("photos\\a.bin"), expected);
    const std::optional<RangeMap> map = parseMapFile(saved("photos\\a.bin.map").value_or(""));
    ASSERT_TRUE(map);
    // The new map has a single unreadable range: 6,144 + 2,048; the rest of the 12,288 bytes are
    // read.
    EXPECT_EQ(map->ranges, (std::vector<MappedRange>{{0, 6144, RangeStatus::Read},
                                                     {6144, 2048, RangeStatus::Unreadable},
                                                     {8192, 4096, RangeStatus::Read}}));
    EXPECT_EQ(file(record, "D:\\photos\\a.bin").rescue, RescueState::Partial);
    EXPECT_EQ(file(record, "D:\\photos\\a.bin").rescueNote, "a.bin.map");
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "D:\\photos\\a.bin|リードエラー 6,144～8,191の間にエラーあり"}));
}

TEST_F(LaterPass, AnAbortKeepsTheEarlierCopyWithWhatItGotAndTheEarlierMap)
{
    const std::string content = pattern(10240);
    app.files.addFile("D:\\a.bin", content);
    // Sectors 1 and 2 fail in the first pass, so the second pass reads only those two.
    app.files.failRead("D:\\a.bin", 2048, 6143, 23);
    run();
    const std::optional<std::string> earlierMap = saved("a.bin.map");
    // The abort comes as sector 2's read starts; sector 1, read just before it, is already in the
    // copy.
    app.files.beforeOp = [&](const std::string& op) {
        if (op == "read D:\\a.bin 4096 2048")
            app.form.requestAbort();
    };
    const RunRecord& record = secondPass("D:\\a.bin");

    std::string expected = content;
    std::fill_n(expected.begin() + 4096, 2048, '\0');
    // Only sector 2 stays zero-filled, yet the map keeps its earlier text and still marks sector 1
    // as not read.
    EXPECT_EQ(saved("a.bin"), expected);
    EXPECT_EQ(saved("a.bin.map"), earlierMap);
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::NotCopied);
    EXPECT_EQ(file(record, "D:\\a.bin").rescueNote,
              "stopped by an abort; the earlier partial copy is kept");
}

// Only a map the program wrote, of a file of the disc's size and modification time, makes a
// copy one to fill in.
TEST_F(LaterPass, AnyOtherCopyWithAMapBesideItIsKeptAsItIs)
{
    app.files.addFile("D:\\resized.bin", pattern(10000));
    app.files.addFile("D:\\touched.bin", pattern(10000));
    app.files.addFile("D:\\foreign.bin", pattern(4096));
    app.files.addFile("D:\\ddrescue.bin", pattern(4096));
    app.files.addFile("D:\\shrunk.bin", pattern(5000));
    // Only touched.bin's modification time is set; it changes by one second before the second
    // pass.
    app.files.setModifiedTime("D:\\touched.bin", 1247566923);
    for (const char* path : {"D:\\resized.bin", "D:\\touched.bin"})
        app.files.failRead(path, 0, 0, 23);
    run();
    // The map of touched.bin records the file's modification time on a Modified line.
    ASSERT_NE(saved("touched.bin.map").value_or("").find("\n# Modified: 1247566923 "),
              std::string::npos);
    // resized.bin and touched.bin hold the same pattern and fail at the same byte, so their copies
    // start out equal.
    const std::optional<std::string> earlierCopy = saved("resized.bin");
    // The disc's files are not the ones the maps were made of (its listing the same in all:
    // another disc is not let in).
    app.files.addFile("D:\\resized.bin", pattern(12000));
    app.files.addFile("D:\\shrunk.bin", pattern(3000));
    app.files.setModifiedTime("D:\\touched.bin", 1247566924);
    app.files.healReads("D:\\touched.bin");
    // Maps of someone else's, in the right form and of the right size, one as ddrescue writes it.
    for (const char* name : {"foreign.bin", "ddrescue.bin"})
        app.files.addFile(std::string("C:\\save\\") + name, "foreign");
    app.files.addFile("C:\\save\\foreign.bin.map", "0x0 +\n0x0 0x1000 -\n");
    app.files.addFile("C:\\save\\ddrescue.bin.map", std::string(DdrescueMap));
    const RunRecord& record = secondPass("D:\\resized.bin");

    EXPECT_EQ(saved("resized.bin"), earlierCopy);
    EXPECT_EQ(saved("touched.bin"), earlierCopy);
    EXPECT_EQ(saved("foreign.bin"), "foreign");
    EXPECT_EQ(saved("foreign.bin.map"), "0x0 +\n0x0 0x1000 -\n");
    EXPECT_EQ(saved("ddrescue.bin"), "foreign");
    EXPECT_EQ(saved("ddrescue.bin.map"), DdrescueMap);
    EXPECT_EQ(file(record, "D:\\resized.bin").rescueNote,
              "an earlier partial copy is kept: its map does not fit the file");
    EXPECT_EQ(file(record, "D:\\touched.bin").rescueNote,
              "an earlier partial copy is kept: the file's modification time changed since the "
              "copy was made");
    for (const char* path : {"D:\\foreign.bin", "D:\\ddrescue.bin"})
        EXPECT_EQ(file(record, path).rescueNote,
                  "an earlier partial copy is kept: the map beside it was not written by Velloran")
            << path;
    // No copy is reopened: each earlier copy is left as it was.
    EXPECT_TRUE(app.log.matching("reopenCopy ").empty());
}

// A later pass reads a part of the file: its digest is not the file's.
TEST_F(LaterPass, AFileItCompletesIsNotVerifiedFromThePartItRead)
{
    FakeDigests digests;
    app.files.digestMaker = &digests;
    const std::string content = pattern(10000);
    // The disc's SHA256SUMS names a.bin with the digest of its true content.
    app.files.addFile("D:\\SHA256SUMS", FakeDigests::of(DigestKind::Sha256, content) + "  a.bin\n");
    app.files.addFile("D:\\a.bin", content);
    // The first pass fails sectors 0 and 1 (bytes 0 to 4,095), so the second pass reads only them.
    app.files.failRead("D:\\a.bin", 0, 4095, 23);
    run();
    const RunRecord& record = secondPass("D:\\a.bin");
    EXPECT_EQ(saved("a.bin"), content);
    // The copy equals the disc's file, yet the second pass read only part of it, so no digest of
    // the whole was taken from the disc's reads.
    EXPECT_EQ(file(record, "D:\\a.bin").verification, Verification::NotVerifiable);
    EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::Copied);
}

// A map edited to say all was read is taken at its word and nothing is read: where the disc's
// lists name the file, the copy so completed is read back and held to them.
TEST_F(LaterPass, ACopyCompletedOnlyOnAnEarlierMapsWordIsHeldToTheDiscsList)
{
    // A map with the program's heading that marks all 4,096 bytes as read.
    const std::string own = "# Map of a partial copy, written by Velloran: its offsets count from "
                            "the file's start\n0x0 +\n0x0 0x1000 +\n";
    struct Case {
        const char* name;
        std::string copy;  // what the folder holds of a.bin
        bool matches;
    };
    // The zero-filled copy does not match the disc's md5sum.txt; the true copy does.
    const Case cases[] = {{"zero-filled", std::string(4096, '\0'), false},
                          {"true", pattern(4096), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDigests digests;
        app.files.digestMaker = &digests;
        // Drive C and its save folder are rebuilt and accepted again for each case.
        app.files.removeDrive('C');
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addFolder("C:\\save\\");
        app.acceptRescueFolder("C:\\save\\");
        app.files.addFile("D:\\md5sum.txt",
                          FakeDigests::of(DigestKind::Md5, pattern(4096)) + "  ./a.bin\n");
        app.files.addFile("D:\\a.bin", pattern(4096));
        app.files.addFile("C:\\save\\a.bin", c.copy);
        app.files.addFile("C:\\save\\a.bin.map", own);
        app.files.clearReads();
        const RunRecord& record = run();

        // No read of a.bin reaches the disc: the map said all was read.
        for (const std::string& read : app.files.reads())
            EXPECT_NE(read.rfind("read D:\\a.bin ", 0), 0u) << read;
        const FileRecord& a = file(record, "D:\\a.bin");
        const std::string listed = saved("SHA256SUMS").value_or("");
        if (c.matches) {
            EXPECT_EQ(a.rescue, RescueState::Copied);
            EXPECT_EQ(a.rescueNote, "completed from an earlier partial copy");
            EXPECT_NE(listed.find("  a.bin\n"), std::string::npos);
            EXPECT_FALSE(saved("a.bin.map"));
            EXPECT_EQ(record.end, RunEnd::Normal);
            continue;
        }
        // The mismatch comes from reading the copy back against the disc's MD5 list: the file is
        // Mismatch, the copy stays Partial, and it is kept out of the rescue folder's SHA256SUMS.
        EXPECT_EQ(record.stateOf(a), FileState::Mismatch);
        EXPECT_EQ(a.verification, Verification::Mismatch);
        EXPECT_EQ(a.rescue, RescueState::Partial);
        EXPECT_EQ(a.rescueNote,
                  "the copy differs from the disc's checksum list; a.bin.map has all of it read "
                  "again");
        EXPECT_EQ(listed.find("a.bin"), std::string::npos);
        EXPECT_EQ(errors(), (std::vector<std::string>{"D:\\a.bin|内容が一致しません (MD5)"}));
        EXPECT_EQ(record.end, RunEnd::Errors);
        // A later pass reads all of it again and completes the copy.
        const std::optional<RangeMap> map = parseMapFile(saved("a.bin.map").value_or(""));
        ASSERT_TRUE(map);
        EXPECT_EQ(map->ranges, (std::vector<MappedRange>{{0, 4096, RangeStatus::Untried}}));
        const RunRecord& again = run();
        EXPECT_EQ(saved("a.bin"), pattern(4096));
        EXPECT_EQ(file(again, "D:\\a.bin").verification, Verification::Matches);
        EXPECT_EQ(file(again, "D:\\a.bin").rescue, RescueState::Copied);
        EXPECT_NE(saved("SHA256SUMS").value_or("").find("  a.bin\n"), std::string::npos);
        EXPECT_EQ(again.end, RunEnd::Normal);
    }
}

// A copy that stands whole, made in either mode, has no map beside it: only a map the program
// wrote is taken away.
TEST_F(LaterPass, AWholeCopyInEitherModeTakesAnEarlierMapAway)
{
    const std::string own = "# Map of a partial copy, written by Velloran: its offsets count from "
                            "the file's start\n0x0 +\n0x0 0x1000 -\n";
    // Only partial.bin fails in the first run, so only it gets a map.
    app.files.addFile("D:\\partial.bin", pattern(4096));
    app.files.addFile("D:\\gone.bin", pattern(4096));
    app.files.addFile("D:\\foreign.bin", pattern(4096));
    app.files.addFile("D:\\ddrescue.bin", pattern(4096));
    app.files.failRead("D:\\partial.bin", 0, 0, 23);
    run();
    ASSERT_TRUE(saved("partial.bin.map"));
    // The copy of gone.bin was deleted, its map left; foreign.bin.map and ddrescue.bin.map are
    // someone else's.
    app.files.addFile("C:\\save\\gone.bin.map", own);
    app.files.addFile("C:\\save\\foreign.bin.map", "someone's");
    app.files.addFile("C:\\save\\ddrescue.bin.map", std::string(DdrescueMap));
    app.files.healReads("D:\\partial.bin");

    // With mapMode off, partial.bin is read and copied whole; the own maps beside partial.bin and
    // gone.bin are removed and the other two are kept.
    app.settings.mapMode = false;
    const RunRecord& record = run();
    EXPECT_EQ(file(record, "D:\\partial.bin").rescue, RescueState::None);
    EXPECT_EQ(saved("partial.bin"), pattern(4096));
    EXPECT_FALSE(saved("partial.bin.map"));
    EXPECT_FALSE(saved("gone.bin.map"));
    EXPECT_EQ(saved("foreign.bin.map"), "someone's");
    EXPECT_EQ(saved("ddrescue.bin.map"), DdrescueMap);

    // The own map is placed again, so the mapMode run shows the same removal.
    app.files.addFile("C:\\save\\gone.bin.map", own);
    app.settings.mapMode = true;
    EXPECT_EQ(file(run(), "D:\\gone.bin").rescue, RescueState::Copied);
    EXPECT_EQ(saved("gone.bin"), pattern(4096));
    EXPECT_FALSE(saved("gone.bin.map"));
    EXPECT_EQ(saved("foreign.bin.map"), "someone's");
    EXPECT_EQ(saved("ddrescue.bin.map"), DdrescueMap);
}

// The folders the first pass mirrored are where they belong: a later pass lists no failure for
// them, and a pass that completes every copy ends normally.
TEST_F(LaterPass, MeetsTheEarlierMirroredFoldersWithoutAFailure)
{
    // The first pass mirrors photos and photos\2009 into the rescue folder.
    app.files.addFile("D:\\photos\\2009\\a.bin", pattern(4096));
    app.files.failRead("D:\\photos\\2009\\a.bin", 0, 0, 23);
    run();
    ASSERT_TRUE(saved("photos\\2009\\a.bin.map"));
    // Where a file stands in the place of a mirrored folder, that is still a failure.
    app.files.addFolder("D:\\other\\");
    // A file in the rescue folder stands where folder other would be mirrored.
    app.files.addFile("C:\\save\\other", "a file");

    const RunRecord& record = secondPass("D:\\photos\\2009\\a.bin");
    // Only other gives a line, code 17 naming other; photos and photos\2009, mirrored in the first
    // pass, give none.
    EXPECT_EQ(app.otherErrorsBox.value, listingLine(17, "D:\\", "other"));
    EXPECT_EQ(file(record, "D:\\photos\\2009\\a.bin").rescue, RescueState::Copied);
    // Five createFolder calls: two in the first run, and photos, photos\2009 and other in the
    // second.
    EXPECT_EQ(app.log.matching("createFolder ").size(), 5u);  // each tried, in both runs
}

// A later pass that reads a file whole but cannot continue its earlier copy keeps that zero-filled
// copy: the run does not end as if all were rescued, and says which copy and why.
TEST_F(LaterPass, AFileReadWholeWhoseCopyStaysPartialKeepsTheRunFromEndingNormally)
{
    // A map of the program's own form covering 4,096 bytes in two ranges.
    const std::string own = "# Map of a partial copy, written by Velloran: its offsets count from "
                            "the file's start\n0x0 +\n0x0 0x800 -\n0x800 0x800 +\n";
    struct Case {
        const char* why;
        std::function<void()> earlier;  // what the folder holds of a.bin before the pass
    };
    // Each case leaves a.bin's earlier copy unusable for another reason: a recorded modification
    // time that differs, a map without the heading, a map with a range past the file's 4,096
    // bytes, or a folder at the copy's name.
    const Case cases[] = {
        {"the file's modification time changed since the copy was made",
         [&] {
             app.files.addFile("C:\\save\\a.bin", std::string(4096, '\0'));
             app.files.addFile("C:\\save\\a.bin.map",
                               own + "# Modified: 1 (seconds since 1970, UTC)\n");
         }},
        {"the map beside it was not written by Velloran",
         [&] {
             app.files.addFile("C:\\save\\a.bin", std::string(4096, '\0'));
             app.files.addFile("C:\\save\\a.bin.map", "0x0 +\n0x0 0x1000 -\n");
         }},
        {"its map does not fit the file",
         [&] {
             app.files.addFile("C:\\save\\a.bin", std::string(4096, '\0'));
             app.files.addFile("C:\\save\\a.bin.map", own + "0x1000 0x800 +\n");
         }},
        {"a link or a folder has the copy's name",
         [&] {
             app.files.addFolder("C:\\save\\a.bin\\");
             app.files.addFile("C:\\save\\a.bin.map", own);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Drive C is rebuilt for each case, so no case sees another's files.
        app.files.removeDrive('C');
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addFolder("C:\\save\\");
        app.acceptRescueFolder("C:\\save\\");
        app.files.addFile("D:\\a.bin", pattern(4096));
        app.files.addFile("D:\\b.bin", pattern(100));
        c.earlier();
        // The message list is emptied so back() is this run's closing message.
        app.messages.shown.clear();
        const RunRecord& record = run();

        EXPECT_TRUE(errors().empty());
        // a.bin reads whole and its state is Ok, yet the run ends as OtherErrors because its copy
        // stays partial.
        EXPECT_EQ(record.stateOf(file(record, "D:\\a.bin")), FileState::Ok);
        EXPECT_EQ(file(record, "D:\\a.bin").rescue, RescueState::NotCopied);
        EXPECT_EQ(file(record, "D:\\a.bin").rescueNote,
                  std::string("an earlier partial copy is kept: ") + c.why);
        EXPECT_EQ(app.otherErrorsBox.value, "退避コピーは以前の不完全なままです: D:\\a.bin\r\n");
        EXPECT_EQ(record.end, RunEnd::OtherErrors);
        ASSERT_FALSE(app.messages.shown.empty());
        EXPECT_EQ(app.messages.shown.back().first,
                  "1個のファイルの退避コピーが以前の不完全なままです");
    }
}

// A file written to while it is read fails as such, in either mode: a file cut short has no
// unreadable ranges, one that grew is not sound, and neither is copied.
TEST_F(MapMode, AFileWhoseSizeChangedWhileItWasReadFailsAsSuch)
{
    // Each case pairs a mode with the size the file has after its first read starts, and the one
    // error row expected.
    const struct {
        bool mapMode;
        std::int64_t sizeNow;
        const char* error;
    } cases[] = {
        {false, 3000, "D:\\f|サイズが変わりました (5,000→3,000)"},
        {false, 7000, "D:\\f|サイズが変わりました (5,000→7,000)"},
        {true, 3000, "D:\\f|サイズが変わりました (5,000→3,000)"},
        {true, 7000, "D:\\f|サイズが変わりました (5,000→7,000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mapMode ? "map mode, " : "default, ") +
                     std::to_string(c.sizeNow));
        FakeApp fresh;
        fresh.files.addDrive('D', DriveType::Optical, true, "DISC");
        fresh.files.addFile("D:\\f", 5000);
        fresh.files.addFile("D:\\g", 100);
        fresh.form.start();
        fresh.settings.mapMode = c.mapMode;
        // Rescue mode is set directly, with the identity taken from the fake folder, instead of
        // through acceptRescueFolder.
        fresh.settings.rescueMode = true;
        fresh.settings.rescueFolder = "C:\\save\\";
        fresh.files.addDrive('C', DriveType::Fixed);
        fresh.files.addFolder("C:\\save\\");
        fresh.settings.rescueIdentity = fresh.files.folderIdentity("C:\\save\\");
        // Written to as its first block is read.
        bool resized = false;
        fresh.files.beforeOp = [&](const std::string& op) {
            if (!resized && op.starts_with("read D:\\f ")) {
                fresh.files.resizeFile("D:\\f", c.sizeNow);
                resized = true;
            }
        };
        fresh.form.startCheck();
        const RunRecord& record = fresh.form.state().lastRun;
        std::vector<std::string> rows;
        for (int r = 1; r <= fresh.errorList.rowCount(); ++r)
            rows.push_back(fresh.errorList.cell(r, 2) + "|" + fresh.errorList.cell(r, 3));
        EXPECT_EQ(rows, std::vector<std::string>{c.error});
        ASSERT_EQ(record.files.size(), 2u);
        EXPECT_EQ(record.resultOf(record.files[0]), FileResult::SizeChanged);
        // The result's name in report form, with '_' as separator, is size_changed.
        EXPECT_EQ(resultName(FileResult::SizeChanged, '_'), "size_changed");
        EXPECT_EQ(record.stateOf(record.files[0]), FileState::Failed);
        // Even in map mode a file whose size changed has no ranges.
        EXPECT_TRUE(ranges(record.files[0]).empty());
        EXPECT_EQ(record.resultOf(record.files[1]), FileResult::Ok);
        EXPECT_EQ(record.end, RunEnd::Errors);
        // Only the sound file is copied.
        EXPECT_FALSE(fresh.files.exists("C:\\save\\f"));
        EXPECT_TRUE(fresh.files.exists("C:\\save\\g"));
    }
}
