/*
 * Checks that FakeFileServices' copy writers behave as the check's tests expect. A copy started
 * with startCopy stays invisible until finish, fills unwritten bytes with zeros, and is dropped
 * and logged as dropCopy if it fails or is released unfinished. After any failure the writer is
 * finished for good, and the file already at that name is kept. reopenCopy writes into an existing
 * copy in place, and only for a file of the same size inside the rescue folder opened in SetUp.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeFileServices.h"
#include "fakes/FakeLog.h"
#include "platform/PlatformError.h"

// The fake's copies written piece by piece behave as the platforms' do, so the check's tests
// can rely on them and inject failures into them.
namespace velloran::fakes {
namespace {

using Op = FakeFileServices::Op;

// Returns the PlatformError's code, or 0 if the call returns normally. Any other exception
// propagates to the test.
int failureCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PlatformError& error) {
        return error.code();
    }
    return 0;
}

class FakeCopyWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.addDrive('C', DriveType::Fixed);
        files.addFolder("C:\\save\\sub\\");
        files.addFile("C:\\save\\a.bin", std::string("0123456789"));
        // Copies are made under this rescue folder, so reopening a file outside it is refused
        // below with 18.
        files.openRescueFolder("C:\\save\\", files.folderIdentity("C:\\save\\"));
    }
    std::string content(const std::string& path)
    {
        // "(none)" marks a missing file, keeping it apart from one whose content is empty.
        return files.readFile(path, 100).value_or("(none)");
    }

    FakeLog log;
    FakeFileServices files{&log};
};

TEST_F(FakeCopyWriter, ANewCopyAppearsWhenFinishedWithZerosWhereNothingWasWritten)
{
    const auto copy = files.startCopy("C:\\save\\sub\\", "b.bin", 6, false);
    // The writes come out of order and leave bytes 1 to 3 unwritten. The result appears only when
    // finish is called.
    copy->write(4, "ef", 2);
    copy->write(0, "a", 1);
    EXPECT_FALSE(files.exists("C:\\save\\sub\\b.bin"));
    copy->finish();
    EXPECT_EQ(content("C:\\save\\sub\\b.bin"), std::string("a\0\0\0ef", 6));

    const auto unwritten = files.startCopy("C:\\save\\sub\\", "z.bin", 3, false);
    unwritten->finish();
    EXPECT_EQ(content("C:\\save\\sub\\z.bin"), std::string(3, '\0'));

    // Releasing a writer without finish drops the copy and logs it once.
    files.startCopy("C:\\save\\", "gone.bin", 3, true).reset();
    EXPECT_FALSE(files.exists("C:\\save\\gone.bin"));
    EXPECT_EQ(log.matching("dropCopy"), std::vector<std::string>{"dropCopy C:\\save\\gone.bin"});
}

// Each way a new copy fails: the failure code, nothing new at its name, the earlier file intact,
// and a copy ended for good.
TEST_F(FakeCopyWriter, AFailedNewCopyIsDroppedAndKeepsTheEarlierFile)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void(CopyWriter&)> act;
        int code;
    } cases[] = {
        {"a write fails", [&] { files.failOn(Op::WriteCopy, "C:\\save\\a.bin", 5, 1); },
         [](CopyWriter& copy) { copy.write(0, "N", 1); }, 5},
        {"the finish fails", [&] { files.failOn(Op::FinishCopy, "", 28, 1); },
         [](CopyWriter& copy) { copy.finish(); }, 28},
        {"a write past the end", [] {}, [](CopyWriter& copy) { copy.write(9, "NN", 2); }, 22},
        {"cancelled", [&] { files.cancelCopy(); }, [](CopyWriter& copy) { copy.write(0, "N", 1); },
         125},
        {"the name is taken", [] {}, [](CopyWriter& copy) { copy.finish(); }, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        const auto copy = files.startCopy("C:\\save\\", "a.bin", 10, false);
        c.arrange();
        EXPECT_EQ(failureCode([&] { c.act(*copy); }), c.code);
        // Once a copy has failed, any later finish fails with 9.
        EXPECT_EQ(failureCode([&] { copy->finish(); }), 9);
        EXPECT_EQ(content("C:\\save\\a.bin"), "0123456789");
        // The log is cleared per case, so this counts exactly one drop for each failure.
        EXPECT_EQ(log.matching("dropCopy").size(), 1u);
    }
    files.failOn(Op::StartCopy, "C:\\save\\n.bin", 13, 1);
    EXPECT_EQ(failureCode([&] { files.startCopy("C:\\save\\", "n.bin", 1, false); }), 13);
}

TEST_F(FakeCopyWriter, AnEarlierCopyIsWrittenInPlaceOnlyWhereAsked)
{
    // Unlike a new copy, a reopened one shows each write at once, and finishing it drops nothing.
    const auto copy = files.reopenCopy("C:\\save\\a.bin", 10);
    copy->write(3, "xy", 2);
    EXPECT_EQ(content("C:\\save\\a.bin"), "012xy56789");
    copy->finish();
    EXPECT_TRUE(log.matching("dropCopy").empty());

    // Other refusals: a folder gives 21, a missing file gives 2, and a path outside the rescue
    // folder gives 18.
    const struct {
        std::string path;
        std::int64_t size;
        int code;
    } refused[] = {
        {"C:\\save\\a.bin", 11, 116},  // another size: not the copy that was made
        {"C:\\save\\sub", 0, 21},
        {"C:\\save\\none.bin", 10, 2},
        {"C:\\elsewhere.bin", 10, 18},
    };
    for (const auto& r : refused)
        EXPECT_EQ(failureCode([&] { files.reopenCopy(r.path, r.size); }), r.code) << r.path;

    const auto cancelled = files.reopenCopy("C:\\save\\a.bin", 10);
    // Cancelling also ends a reopened writer, and the earlier content stays as it was.
    files.cancelCopy();
    EXPECT_EQ(failureCode([&] { cancelled->write(0, "z", 1); }), 125);
    EXPECT_EQ(content("C:\\save\\a.bin"), "012xy56789");
}

}  // namespace
}  // namespace velloran::fakes
