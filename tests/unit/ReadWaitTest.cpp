#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeApp.h"
#include "mainform/ReadWait.h"

using namespace velloran;
using namespace velloran::fakes;
using namespace std::chrono_literals;

namespace {

// What the window would show while the drive holds one read: the waiting caption at each step
// of a held read, and after it has returned.
struct HeldRead : ::testing::Test {
    FakeApp app;
    std::vector<std::string> seen;

    void SetUp() override
    {
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.files.addFile("D:\\a.bin", 1024);
        app.files.addFile("D:\\映像\\動画.mp4", 2048);
        app.form.start();
    }
    std::string waitNow() const
    {
        const std::optional<ReadWait> wait = app.form.readWait();
        return wait ? wait->caption() : "-";
    }
    // The drive holds the read `op` for `steps` of `step` each; every other read returns at once.
    void holdRead(const std::string& op, int steps, std::chrono::milliseconds step,
                  const std::function<void(int)>& atStep = {})
    {
        app.files.beforeOp = [=, this](const std::string& text) {
            if (text.rfind("read ", 0) == 0)
                seen.push_back(text + ": " + waitNow());
            if (text != op)
                return;
            for (int i = 1; i <= steps; ++i) {
                app.clock.advance(step);
                if (atStep)
                    atStep(i);
                seen.push_back(std::to_string(i) + ": " + waitNow());
            }
        };
    }
};

}  // namespace

TEST_F(HeldRead, ShownPastTwoSecondsWithFileAndOffsetCountingUpThenGone)
{
    holdRead("read D:\\映像\\動画.mp4 1024 512", 7, 500ms);
    app.form.startCheck();
    const std::string held = "チェック中のファイル: 動画.mp4（ドライブ応答待ち ";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "read D:\\a.bin 0 512: -",
                        "read D:\\a.bin 512 512: -",
                        "read D:\\映像\\動画.mp4 0 512: -",
                        "read D:\\映像\\動画.mp4 512 512: -",
                        "read D:\\映像\\動画.mp4 1024 512: -",
                        "1: -",
                        "2: -",
                        "3: -",
                        "4: -",  // exactly 2 s is not past 2 s
                        "5: " + held + "2秒・1,024バイト目）",
                        "6: " + held + "3秒・1,024バイト目）",
                        "7: " + held + "3秒・1,024バイト目）",
                        // The read has returned: the next one is not shown as waiting.
                        "read D:\\映像\\動画.mp4 1536 512: -",
                    }));
    EXPECT_FALSE(app.form.readWait());
}

TEST_F(HeldRead, AfterAnAbortSaysTheRunStopsWhenTheDriveAnswers)
{
    holdRead("read D:\\a.bin 512 512", 4, 1s, [this](int step) {
        if (step == 3)
            app.form.requestAbort();
    });
    app.form.startCheck();
    const std::string held = "チェック中のファイル: a.bin（ドライブ応答待ち ";
    EXPECT_EQ(seen[3], "2: -");
    EXPECT_EQ(seen[4], "3: " + held + "3秒・512バイト目・応答があり次第停止します）");
    EXPECT_EQ(seen[5], "4: " + held + "4秒・512バイト目・応答があり次第停止します）");
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(HeldRead, CommandLineLineIsEnglishAtMostEveryFiveSeconds)
{
    // A wait told at 3 s and each second after it: lines at 3, 8 and 13 s.
    ReadWaitNotices notices;
    std::vector<std::string> lines;
    const auto start = app.clock.now();
    for (int second = 0; second <= 14; ++second) {
        std::optional<ReadWait> wait;
        if (second >= 3)
            wait = ReadWait{"動画.mp4", 123456512, second, second >= 13};
        if (const auto line = notices.due(wait, start + std::chrono::seconds(second)))
            lines.push_back(*line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "waiting 3 s for the drive: 動画.mp4 at byte 123,456,512",
                         "waiting 8 s for the drive: 動画.mp4 at byte 123,456,512",
                         "waiting 13 s for the drive: 動画.mp4 at byte 123,456,512; the check "
                         "stops when the drive answers",
                     }));
    // A name from the disc never breaks the line.
    EXPECT_EQ((ReadWait{"a\nb\tc", 0, 3, false}.line()),
              "waiting 3 s for the drive: a?b?c at byte 0");
}

TEST(WaitCaption, ShowsTheWaitInPlaceAndTheRunsLatestCaptionAfterIt)
{
    struct : Label {
        void setCaption(const std::string& caption) override { history.push_back(caption); }
        std::vector<std::string> history;
    } label;
    WaitCaption caption(label);
    caption.setCaption("チェック中のファイル: a");
    caption.show(std::nullopt);
    caption.show(ReadWait{"a", 512, 3, false});
    caption.show(ReadWait{"a", 512, 3, false});     // the same second: nothing new
    caption.setCaption("チェック中のファイル: b");  // kept until the wait ends
    caption.show(ReadWait{"a", 512, 4, false});
    caption.show(std::nullopt);
    EXPECT_EQ(label.history, (std::vector<std::string>{
                                 "チェック中のファイル: a",
                                 "チェック中のファイル: a（ドライブ応答待ち 3秒・512バイト目）",
                                 "チェック中のファイル: a（ドライブ応答待ち 4秒・512バイト目）",
                                 "チェック中のファイル: b",
                             }));
}

// How long each read took, as the run's clock saw it, becomes the file's slowest read and its
// slow ranges; a failed read is timed too.
TEST(ReadTimes, SlowestReadAndRangesSlowerThanTheLimit)
{
    using Ranges = std::vector<std::array<std::int64_t, 3>>;  // first, last, milliseconds
    const struct {
        double limit;
        Ranges ranges;
    } cases[] = {
        {1.0, {{512, 1535, 2000}, {2048, 2559, 1200}}},
        {1.4, {{512, 1535, 2000}}},
        {2.0, {}},
    };
    for (const auto& c : cases) {
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical);
        app.files.addFile("D:\\a.bin", 5 * 512);
        app.files.addFile("D:\\b.bin", 1024);
        app.files.failRead("D:\\b.bin", 512, 1023, 5);
        const std::map<std::string, std::chrono::milliseconds> took = {
            {"read D:\\a.bin 0 512", 100ms},     {"read D:\\a.bin 512 512", 2000ms},
            {"read D:\\a.bin 1024 512", 1500ms}, {"read D:\\a.bin 1536 512", 500ms},
            {"read D:\\a.bin 2048 512", 1200ms}, {"read D:\\b.bin 512 512", 3000ms},
        };
        app.files.beforeOp = [&](const std::string& op) {
            if (const auto it = took.find(op); it != took.end())
                app.clock.advance(it->second);
        };
        app.settings.slowSeconds = c.limit;
        app.form.start();
        app.form.startCheck();

        const RunRecord& run = app.form.state().lastRun;
        EXPECT_EQ(run.slowLimit, c.limit);
        ASSERT_EQ(run.files.size(), 2u);
        EXPECT_DOUBLE_EQ(run.files[0].slowestRead.value_or(-1), 2.0);
        Ranges ranges;
        for (const SlowRange& r : run.files[0].slowRanges)
            ranges.push_back({r.firstByte, r.lastByte, std::llround(r.slowestSeconds * 1000)});
        EXPECT_EQ(ranges, c.ranges) << c.limit;
        // The failed read waited 3 s: slow, and an error of the file.
        EXPECT_DOUBLE_EQ(run.files[1].slowestRead.value_or(-1), 3.0);
        EXPECT_EQ(run.files[1].slowRanges.size(), c.limit < 3.0 ? 1u : 0u);
        EXPECT_EQ(run.resultOf(run.files[1]), FileResult::ReadError);
    }
}
