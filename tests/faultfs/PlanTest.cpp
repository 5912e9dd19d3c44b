#include "Plan.h"

#include <gtest/gtest.h>

#include <sstream>

namespace faultfs {
namespace {

// One comparable line per fault, so a table row states the whole parsed plan.
std::string describe(const Plan& plan)
{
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
    out << "delay" << plan.readDelay.count() << ";"
        << (plan.cache == CacheMode::Keep ? "keep" : "direct");
    return out.str();
}

struct ParseCase {
    const char* text;
    const char* parsed;
};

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
    };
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
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parsePlan(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const PlanError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.parsed, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace faultfs
