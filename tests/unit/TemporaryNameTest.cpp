#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/TemporaryName.h"

namespace velloran {
namespace {

// Only names of the exact form a copy gives its temporary carry a process id: anything else is
// someone's file and must never be taken for a leftover.
TEST(TemporaryNameTest, OnlyTheProgramsOwnNamesCarryAProcessId)
{
    struct Case {
        std::string name;
        long pid;
    };
    std::string tooLarge = std::to_string(LONG_MAX);
    tooLarge.back() = static_cast<char>(tooLarge.back() + 1);
    const Case cases[] = {
        {temporaryName(LONG_MAX, 1), LONG_MAX},
        {".velloran-" + tooLarge + "-1.tmp", 0},
        {temporaryName(123, 4), 123},
        {".velloran-7-0.tmp", 0},
        {".velloran-07-1.tmp", 0},
        {".velloran-7-01.tmp", 0},
        {".velloran-7-10.tmp", 7},
        {".velloran-0-1.tmp", 0},
        {".velloran--1-1.tmp", 0},
        {".velloran-+5-1.tmp", 0},
        {".velloran-12-.tmp", 0},
        {".velloran--.tmp", 0},
        {".velloran-12-3a.tmp", 0},
        {".velloran-x-1.tmp", 0},
        {".velloran-99999999999999999999-1.tmp", 0},
        {"velloran-1-1.tmp", 0},
        {".velloran-1-1.tmp.keep", 0},
        {".velloran-1-1.TMP", 0},
        {".velloran-.tmp", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(temporaryPid(std::string_view(c.name)), c.pid) << c.name;
        const std::wstring wide(c.name.begin(), c.name.end());
        EXPECT_EQ(temporaryPid(std::wstring_view(wide)), c.pid) << c.name;
    }
}

}  // namespace
}  // namespace velloran
