/*
 * Checks two text helpers: the formatting of signed 64-bit numbers with a comma every three
 * digits, and the split of a path into its folder and file name at the last backslash.
 */
#include <gtest/gtest.h>

#include "model/TextHelpers.h"

using namespace velloran;

TEST(Three, FormatsWithThousandsCommas)
{
    // INT64_MIN is included because its magnitude has no positive int64 counterpart, so it cannot
    // be formatted by negating it first.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {4294967296LL, "4,294,967,296"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(withThousandsSeparators(number), text) << number;
}

TEST(PathHelpers, SplitAtTheLastBackslash)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"D:\\MUSIC\\ALBUM\\TRACK01.WAV", "D:\\MUSIC\\ALBUM\\", "TRACK01.WAV"},
        {"D:\\README.TXT", "D:\\", "README.TXT"},
        {"D:\\DATA\\", "D:\\DATA\\", ""},
        {"D:\\", "D:\\", ""},
        {"", "", ""},
        {"a/b/c", "", "a/b/c"},  // the slash is no separator
        {"D:\\日本語\\写真 1.jpg", "D:\\日本語\\", "写真 1.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
        // Folder plus name must rebuild the path. The check is limited to paths holding a
        // backslash, so the empty and slash-only cases are covered only by the two expectations
        // above.
        if (std::string(c.path).find('\\') != std::string::npos) {
            EXPECT_EQ(folderOf(c.path) + fileNameOf(c.path), c.path);
        }
    }
}
