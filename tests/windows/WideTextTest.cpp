/*
 * Tests the conversions between UTF-8 and UTF-16 text and the parsing of drive paths into
 * NativePath. Valid text must convert both ways unchanged, while malformed UTF-8 and paths that
 * are not plain drive paths throw a PlatformError with a fixed code. Lone surrogates go the other
 * way with a replacement and a false result.
 */
#include "platform/windows/WideText.h"
#include "platform/windows/NativePath.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/PlatformError.h"

namespace velloran {
namespace {

TEST(WideText, ValidTextRoundTrips)
{
    const struct {
        const char* utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"A.TXT", L"A.TXT"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"},
        {"\xf0\x9f\x92\xbf", L"\xd83d\xdcbf"},  // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(toWide(c.utf8), c.wide);
        std::string back;
        // The two-argument form returns whether the conversion was exact, filling `back` in either
        // case.
        EXPECT_TRUE(toUtf8(c.wide, back));
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(WideText, TextThatIsNotUtf8IsRefused)
{
    // Three malformed inputs each make toWide throw instead of substituting characters.
    for (const char* bad : {"\xff", "a\xc3", "\xed\xa0\x80" /* an encoded surrogate */}) {
        SCOPED_TRACE(bad);
        try {
            toWide(bad);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

TEST(WideText, ALoneSurrogateIsShownReplacedAndReported)
{
    std::string utf8;
    // The lone surrogate becomes a replacement character, the text around it is kept, and false
    // reports the loss.
    EXPECT_FALSE(toUtf8(std::wstring{L'a', wchar_t(0xd800), L'b'}, utf8));
    EXPECT_EQ(utf8, "a\xef\xbf\xbd"
                    "b");
    // The one-argument form gives the same replaced text without any report.
    EXPECT_EQ(toUtf8(std::wstring{wchar_t(0xdc00)}), "\xef\xbf\xbd");
}

TEST(NativePath, TakesDrivePathsLiterally)
{
    const struct {
        const char* drivePath;
        std::wstring path;
        bool root;
    } cases[] = {
        {"E:\\", L"\\\\?\\E:\\", true},
        {"e:\\", L"\\\\?\\E:\\", true},
        {"E:\\DOCS\\A.TXT", L"\\\\?\\E:\\DOCS\\A.TXT", false},
        {"E:\\DOCS\\SUB\\", L"\\\\?\\E:\\DOCS\\SUB", false},
        // Kept as they are: no trimming, and no devices.
        {"E:\\NAME. ", L"\\\\?\\E:\\NAME. ", false},
        {"E:\\DIR\\CON", L"\\\\?\\E:\\DIR\\CON", false},
        {"E:\\caf\xc3\xa9\\", L"\\\\?\\E:\\caf\u00e9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drivePath);
        // The drive letter is uppercased and a trailing backslash dropped except at the root;
        // root() is always the drive root.
        const NativePath native(c.drivePath);
        EXPECT_EQ(native.path(), c.path);
        EXPECT_EQ(native.isRoot(), c.root);
        EXPECT_EQ(native.root(), L"E:\\");
    }
    // child adds exactly one separator whether the path is the root or a folder.
    EXPECT_EQ(NativePath("E:\\").child(L"*"), L"\\\\?\\E:\\*");
    EXPECT_EQ(NativePath("E:\\DOCS\\").child(L"*"), L"\\\\?\\E:\\DOCS\\*");
}

TEST(NativePath, RefusesWhatIsNotAPlainDrivePath)
{
    // Relative and drive-less forms, UNC and prefixed paths, "." and ".." parts, doubled or
    // forward separators, a stream colon, and an embedded NUL, kept by giving the length 6, are
    // all refused.
    const std::vector<std::string> bad = {"",
                                          "E:",
                                          "E:DOCS",
                                          "EE:\\",
                                          "1:\\",
                                          "\\\\server\\share\\",
                                          "\\\\?\\E:\\A",
                                          "E:\\..\\A",
                                          "E:\\A\\.\\B",
                                          "E:\\A\\\\B",
                                          "E:\\A\\\\",
                                          "E:\\A/B",
                                          "E:\\A:STREAM",
                                          std::string("E:\\A\0B", 6)};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        try {
            [[maybe_unused]] const NativePath native(path);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), ERROR_BAD_PATHNAME);
        }
    }
}

}  // namespace
}  // namespace velloran
