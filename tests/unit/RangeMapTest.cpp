#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/RangeMap.h"

using namespace velloran;

namespace {

using S = RangeStatus;

// ddrescue's own layout, byte for byte: what its tools and a person reading the map expect.
TEST(RangeMap, WritesTheMapfileLayout)
{
    const RangeMap map{0x120000,
                       '?',
                       1,
                       {{0, 0x117000, S::Read},
                        {0x117000, 0x200, S::Unreadable},
                        {0x117200, 0x1000, S::NotScraped},
                        {0x118200, 0x7E00, S::NotTrimmed},
                        {0x120000, 0x48000, S::Untried}}};
    EXPECT_EQ(formatMapFile(map, {"Mapfile. Created by Velloran 1.04", "File: D:\\写真\\一.jpg"}),
              "# Mapfile. Created by Velloran 1.04\n"
              "# File: D:\\写真\\一.jpg\n"
              "# current_pos  current_status  current_pass\n"
              "0x00120000     ?               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x00117000  +\n"
              "0x00117000  0x00000200  -\n"
              "0x00117200  0x00001000  /\n"
              "0x00118200  0x00007E00  *\n"
              "0x00120000  0x00048000  ?\n");
}

TEST(RangeMap, ReadsBackEveryMapItWrites)
{
    const std::int64_t big = std::int64_t{5} << 30;  // past 4 GiB
    const RangeMap maps[] = {
        {0, '+', 1, {{0, 0, S::Read}}},  // an empty file
        {2048, '?', 1, {{0, 2048, S::Read}, {2048, 4096, S::Untried}}},
        {0, '-', 3, {{0, 2048, S::Unreadable}, {2048, 1000, S::Read}}},
        {big,
         '/',
         2,
         {{0, big - 2048, S::Read}, {big - 2048, 2048, S::Unreadable}, {big, 123, S::Read}}},
    };
    for (const RangeMap& map : maps) {
        const std::string text = formatMapFile(map, {"a comment"});
        SCOPED_TRACE(text);
        EXPECT_EQ(parseMapFile(text), map);
    }
    // A name from the disc with line breaks in it stays within its comment line.
    const std::string text = formatMapFile(maps[1], {"File: D:\\a\nb\r0x0 0x10 +.bin"});
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "# File: D:\\a?b?0x0 0x10 +.bin\n");
    EXPECT_EQ(parseMapFile(text), maps[1]);
}

TEST(RangeMap, ReadsWhatDdrescueAcceptsAndRefusesTheRest)
{
    // Older maps have no pass; numbers in decimal, octal or hex; comments after white space.
    const std::optional<RangeMap> old =
        parseMapFile("# old\n  4096 +  # finished\n0 2048 +\n2048 04000 -\n0x1000 0x10 ?\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(
        *old,
        (RangeMap{4096,
                  '+',
                  1,
                  {{0, 2048, S::Read}, {2048, 2048, S::Unreadable}, {4096, 16, S::Untried}}}));
    EXPECT_EQ(parseMapFile("0 + 1\r\n0x0 0x800 +\r\n"),
              (RangeMap{0, '+', 1, {{0, 2048, S::Read}}}));

    for (const char* text : {
             "",                              // no status line
             "# only comments\n",             //
             "0 x 1\n",                       // unknown status
             "0 + 0\n",                       // pass below 1
             "0 + 1 7\n0 2048 +\n",           // a field too many on the status line
             "0 + 1\n0 2048 +\n4096 10 +\n",  // a gap
             "0 + 1\n0 2048 +\n1024 10 +\n",  // an overlap
             "0 + 1\n0 2048 +\n2048 0 +\n",   // an empty range past 0
             "0 + 1\n0 2048 F\n",             // F is a pass, not a range status
             "0 + 1\n0 -5 +\n",               // a negative size
             "0 + 1\n0 2048\n",               // a field missing
             "0 + 1\n0 2048 + 7\n",           // a field too many
             "0 + 1\nzero 2048 +\n",          // not a number
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseMapFile(text), std::nullopt);
    }
}

}  // namespace
