#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeClock.h"
#include "model/SpeedMeter.h"

using namespace velloran;
using namespace velloran::fakes;
using namespace std::chrono_literals;

namespace {

// A run's reads scripted on a clock of the test's, with the meter looked at after each read.
struct ScriptedReads : ::testing::Test {
    FakeClock clock;
    ReadWatch reads{clock};
    SpeedMeter meter;
    std::int64_t offset = 0;

    void SetUp() override
    {
        reads.setTotal(40'000'000);
        reads.startFile(std::make_shared<const std::string>("D:\\a.bin"), 0, 40'000'000);
    }
    // One read of `bytes` that takes `took`.
    void read(std::int32_t bytes, std::chrono::milliseconds took)
    {
        reads.startRead(offset);
        clock.advance(took);
        reads.endRead(bytes);
        offset += bytes;
    }
    static std::string text(const SpeedMeter::Reading& r)
    {
        return speedLine(r, DiscKind::Unknown);
    }
};

}  // namespace

TEST_F(ScriptedReads, RecentAndOverallSpeedsAndAnEstimateOnlyOnceItMeansSomething)
{
    EXPECT_EQ(text(meter.measure(reads)), "");  // nothing read yet
    std::vector<std::string> seen;
    // 2 MB/s for 12 s: one 1 MB read every half second.
    for (int i = 1; i <= 24; ++i) {
        read(1'000'000, 500ms);
        seen.push_back(text(meter.measure(reads)));
    }
    EXPECT_EQ(seen[0], "overall 2.00 MB/s");                  // 0.5 s
    EXPECT_EQ(seen[8], "overall 2.00 MB/s");                  // 4.5 s: no recent span yet
    EXPECT_EQ(seen[9], "now 2.00 MB/s, overall 2.00 MB/s");   // 5 s
    EXPECT_EQ(seen[18], "now 2.00 MB/s, overall 2.00 MB/s");  // 9.5 s: too early to say
    EXPECT_EQ(seen[19], "now 2.00 MB/s, overall 2.00 MB/s, 10 s left");  // 10 s, 20 of 40 MB
    EXPECT_EQ(seen[23], "now 2.00 MB/s, overall 2.00 MB/s, 8 s left");   // 12 s, 24 of 40 MB

    // Then 1 MB/s: the recent speed follows within its span, the whole run's lags.
    for (int i = 1; i <= 10; ++i) {
        read(1'000'000, 1000ms);
        seen.push_back(text(meter.measure(reads)));
    }
    EXPECT_EQ(seen.back(), "now 1.00 MB/s, overall 1.55 MB/s, 6 s left");  // 22 s, 34 MB

    // A read the drive holds: no estimate while it waits, the recent speed sinks.
    reads.startRead(offset);
    clock.advance(2s);
    EXPECT_EQ(text(meter.measure(reads)), "now 0.60 MB/s, overall 1.42 MB/s, 10 s left");
    clock.advance(1s);
    EXPECT_EQ(text(meter.measure(reads)), "now 0.40 MB/s, overall 1.36 MB/s");
    clock.advance(2s);
    EXPECT_EQ(text(meter.measure(reads)), "now 0.00 MB/s, overall 1.26 MB/s");
    reads.endRead(1'000'000);
    EXPECT_EQ(text(meter.measure(reads)), "now 0.20 MB/s, overall 1.30 MB/s, 25 s left");
}

TEST_F(ScriptedReads, WhereTheRunIsCountsTheFilesBeforeAndWhatWasReadOfThisOne)
{
    read(2048, 1ms);
    reads.endRead(0);  // a failed read counts for nothing
    reads.startFile(std::make_shared<const std::string>("D:\\b.bin"), 5000, 1000);
    read(512, 1ms);
    EXPECT_EQ(reads.position(), 5512);
    EXPECT_EQ(reads.bytesRead(), 2560);
}

TEST(SpeedTexts, MegabytesMultiplesAndDurations)
{
    const struct {
        double speed;
        DiscKind kind;
        std::string text;
    } speeds[] = {
        {2'450'000, DiscKind::Unknown, "2.45 MB/s"},
        {2'457'600, DiscKind::Cd, "2.46 MB/s (16.0x CD)"},
        {153'600, DiscKind::Cd, "0.15 MB/s (1.0x CD)"},
        {11'080'000, DiscKind::Dvd, "11.08 MB/s (8.0x DVD)"},
        {0, DiscKind::Dvd, "0.00 MB/s (0.0x DVD)"},
    };
    for (const auto& c : speeds)
        EXPECT_EQ(speedText(c.speed, c.kind), c.text);
    const std::pair<std::int64_t, std::string> durations[] = {
        {0, "0 s"}, {45, "45 s"}, {200, "3 min 20 s"}, {3599, "59 min 59 s"}, {3720, "1 h 02 min"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(durationText(std::chrono::seconds(seconds)), text);
    // The picture window's line, in Japanese.
    const SpeedMeter::Reading reading{2'450'000, 2'100'000, std::chrono::seconds(3720)};
    EXPECT_EQ(speedCaption(reading, DiscKind::Unknown),
              "速度 2.45 MB/s・平均 2.10 MB/s・残り 1時間2分");
    EXPECT_EQ(speedCaption({std::nullopt, 153'600, std::chrono::seconds(200)}, DiscKind::Cd),
              "平均 0.15 MB/s (1.0x CD)・残り 3分20秒");
}
