/*
 * Table-driven tests for the plan parser and the read pacer. Each parse case is checked by
 * flattening the resulting Plan with describe into one string. Each malformed case must throw a
 * PlanError whose message starts with the expected text, line number included. Each pacing case
 * replays a sequence of arrivals on a fresh Pacer and compares every returned wait with the
 * expected one.
 */
#include "Plan.h"
#include "Pacer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace faultfs {
namespace {

// One comparable line per fault, so a table row states the whole parsed plan.
std::string describe(const Plan& plan)
{
    // std::map iterates in key order, so the string is deterministic; the delay and cache settings
    // are always written last.
    std::ostringstream out;
    for (const auto& [path, ranges] : plan.readErrors)
        for (const ByteRange& r : ranges)
            out << "eio[" << path << "]" << r.first << "-" << r.last << ";";
    for (const auto& [path, code] : plan.openErrors)
        out << "openerr[" << path << "]" << code << ";";
    for (const auto& [path, code] : plan.listErrors)
        out << "listerr[" << path << "]" << code << ";";
    for (const auto& [path, delay] : plan.pathDelays)
        out << "slow[" << path << "]" << delay.count() << ";";
    // Rate and log are written only when set, so most rows need not mention them.
    if (plan.readRate != 0)
        out << "rate" << plan.readRate << ";";
    if (!plan.readLog.empty())
        out << "log[" << plan.readLog << "];";
    out << "delay" << plan.readDelay.count() << ";"
        << (plan.cache == CacheMode::Keep ? "keep" : "direct");
    return out.str();
}

struct ParseCase {
    const char* text;
    const char* parsed;
};

// Among the rows, "cache keep\ncache\tdirect" shows that a later line wins and that a tab
// separates words.
TEST(PlanTest, ParsesPathsWithSpacesRootFormsAndComments)
{
    const ParseCase cases[] = {
        {"", "delay0;direct"},
        {"# eio a 0 1\n\n   \n", "delay0;direct"},
        {"  eio dir with space/data 2024.bin 0 511  \r\n",
         "eio[dir with space/data 2024.bin]0-511;delay0;direct"},
        {"eio a 0 0\neio a 4096 8191", "eio[a]0-0;eio[a]4096-8191;delay0;direct"},
        {"eio /x/y/ 10 20\neio ./z 1 1", "eio[x/y]10-20;eio[z]1-1;delay0;direct"},
        {"openerr 日本語/名前 あり.txt 13", "openerr[日本語/名前 あり.txt]13;delay0;direct"},
        {"openerr #tag.txt 5", "openerr[#tag.txt]5;delay0;direct"},
        {"listerr . 5", "listerr[]5;delay0;direct"},
        {"listerr 13", "listerr[]13;delay0;direct"},
        {"listerr / 2", "listerr[]2;delay0;direct"},
        {"listerr sub/ 2", "listerr[sub]2;delay0;direct"},
        {"delay 250\ncache keep", "delay250;keep"},
        {"slow dir with space/a.bin 5000", "slow[dir with space/a.bin]5000;delay0;direct"},
        {"cache keep\ncache\tdirect", "delay0;direct"},
        {"rate 22000000\ndelay 5", "rate22000000;delay5;direct"},
        {"rate 1\n  rate\t18446744073709551615 \r\n", "rate18446744073709551615;delay0;direct"},
        {"log /tmp/reads.log\neio a 0 1", "eio[a]0-1;log[/tmp/reads.log];delay0;direct"},
        {"  log\t/tmp/dir with space/読み取り.log \r\n",
         "log[/tmp/dir with space/読み取り.log];delay0;direct"},
        {"log /tmp/first.log\nlog /tmp/second.log", "log[/tmp/second.log];delay0;direct"},
    };
    // SCOPED_TRACE prints the input text with any failure, since rows have no names.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(parsePlan(c.text)), c.parsed);
    }
}

TEST(PlanTest, RejectsMalformedLinesNamingTheLine)
{
    const ParseCase cases[] = {
        {"frobnicate a", "plan line 1: unknown directive"},
        {"eio a 10 5", "plan line 1: START is after END"},
        {"eio a 10", "plan line 1: expected START"},
        {"# ok\n\neio a x 5", "plan line 3: expected START"},
        {"openerr a 0", "plan line 1: errno out of range"},
        {"openerr a EIO", "plan line 1: expected an errno number"},
        {"delay", "plan line 1: expected milliseconds"},
        {"delay 1 2", "plan line 1: delay takes one number"},
        {"cache maybe", "plan line 1: cache is"},
        {"delay 5\nrate", "plan line 2: expected bytes per second"},
        {"rate 22MB", "plan line 1: expected bytes per second"},
        {"rate -1", "plan line 1: expected bytes per second"},
        {"rate 18446744073709551616", "plan line 1: expected bytes per second"},
        {"rate 0", "plan line 1: rate must be at least 1"},
        {"rate 22000000 5", "plan line 1: rate takes one number"},
        {"log", "plan line 1: log takes an absolute path"},
        {"log reads.log", "plan line 1: log takes an absolute path"},
        {"log ./reads.log", "plan line 1: log takes an absolute path"},
        {"log ~/reads.log", "plan line 1: log takes an absolute path"},
        {"eio a 0 1\nlog tmp/reads.log", "plan line 2: log takes an absolute path"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parsePlan(c.text);
            // Reached only when parsing did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const PlanError& e) {
            // rfind(prefix, 0) == 0 is a starts-with test, so the offending word quoted after the
            // prefix need not be spelled out in the table.
            EXPECT_EQ(std::string(e.what()).rfind(c.parsed, 0), 0u) << e.what();
        }
    }
}

using namespace std::chrono_literals;

// At 1,000,000 bytes a second a byte takes 1us, and the 64 KiB burst 65,536us.
constexpr std::uint64_t kMegabytePerSecond = 1'000'000;

// One read: its arrival time, its size and the wait that admit must return.
struct PacedRead {
    std::chrono::nanoseconds at;
    std::uint64_t bytes;
    std::chrono::nanoseconds wait;
};

struct PaceCase {
    const char* what;
    std::uint64_t rate;
    std::vector<PacedRead> reads;
};

// Short idle gap at 1,000,000 B/s: the first burst finishes at 0. A read at 20,000us may start at
// 20,000 - 65,536 = -45,536us, but the queue ends at 0, so it starts at 0, finishes at 65,536us
// and waits 45,536us. At 22,000,000 B/s, 131,072 bytes take 5,957,818.18ns, rounded up to
// 5,957,819. One byte takes 45.45ns, rounded up to 46, giving 5,957,865.
TEST(PacerTest, DeliversReadsNoFasterThanTheRateWithAtMostOneBurstBanked)
{
    const std::uint64_t burst = Pacer::BurstBytes;
    const PaceCase cases[] = {
        {"a first read within the burst is served at once", kMegabytePerSecond, {{5s, burst, 0us}}},
        {"a first read beyond the burst waits only for the excess",
         kMegabytePerSecond,
         {{5s, burst + 1000, 1000us}}},
        {"back-to-back reads are spaced at the rate",
         kMegabytePerSecond,
         {{0s, burst, 0us},
          {0us, 100'000, 100'000us},
          {100'000us, 100'000, 100'000us},
          {200'000us, 50'000, 50'000us}}},
        {"reads arriving together queue behind each other",
         kMegabytePerSecond,
         {{0s, burst, 0us},
          {0us, 10'000, 10'000us},
          {0us, 10'000, 20'000us},
          {5'000us, 10'000, 25'000us}}},
        {"a long idle gap banks no more than the burst",
         kMegabytePerSecond,
         {{0s, burst, 0us}, {10s, burst + 100'000, 100'000us}, {10'100'000us, 1, 1us}}},
        {"a short idle gap banks only its own length",
         kMegabytePerSecond,
         {{0s, burst, 0us}, {20'000us, burst, 45'536us}}},
        {"empty reads wait for the queue but add nothing to it",
         kMegabytePerSecond,
         {{0s, burst, 0us}, {0us, 1000, 1000us}, {0us, 0, 1000us}, {0us, 1000, 2000us}}},
        {"waits round up to the nanosecond, never down",
         22'000'000,
         {{0s, burst, 0ns}, {0s, 131'072, 5'957'819ns}, {0s, 1, 5'957'865ns}}},
        {"a rate of 0 is no limit", 0, {{0s, 1'000'000'000, 0ns}, {0s, 1'000'000'000, 0ns}}},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Pacer per case, so no booked finish time leaks between cases.
        Pacer pacer;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            const PacedRead& read = c.reads[i];
            // Comparing counts prints plain nanosecond numbers on failure; a zero-byte read
            // returns the queue's remaining time without moving its end.
            EXPECT_EQ(pacer.admit(read.at, read.bytes, c.rate).count(), read.wait.count())
                << "read " << i;
        }
    }
}

}  // namespace
}  // namespace faultfs
