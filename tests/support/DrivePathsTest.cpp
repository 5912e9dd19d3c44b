/*
 * Checks both drive-path helpers against a table covering empty input, spaces, non-ASCII names and
 * trailing slashes.
 */
#include "support/DrivePaths.h"

#include <gtest/gtest.h>

namespace velloran::test {
namespace {

TEST(DrivePaths, NameLinuxPathsAsTheProgramDoes)
{
    struct Case {
        std::string actual;
        std::string expected;
    };
    // EXPECT_EQ continues past a mismatch, so every failing case is reported in one run.
    const Case cases[] = {
        {onDiscD(""), "D:\\"},
        {onDiscD("a/b c.txt"), "D:\\a\\b c.txt"},
        {onDiscD("日本語/"), "D:\\日本語\\"},
        {onDriveC("/"), "C:\\"},
        {onDriveC("/tmp/x/save"), "C:\\tmp\\x\\save\\"},
        {onDriveC("/tmp/x/save/"), "C:\\tmp\\x\\save\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
}  // namespace velloran::test
