/*
 * Checks the Windows drive-speed service without a drive. WindowsDriveSpeed is built from three
 * calls: one gives a root's drive type, one sends a speed in kilobytes to a device path and
 * returns an error code, and one fills a configuration header for a device path and returns an
 * error code. Each test passes lambdas that record what they are asked and answer as its case
 * needs. It then checks setSpeed's answer or discKind's result against the recorded calls, whose
 * order is part of the expectation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/WindowsDriveSpeed.h"

namespace velloran {
namespace {

// Copies each wide character into a char, which is enough for the plain device paths recorded
// here.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The speed request through its calls, without a drive: which device gets which speed.
TEST(DriveSpeed, TheRightRequestGoesToTheDriveBehindTheLetter)
{
    // times is the multiple asked for, fails is what the speed call returns, and calls is the
    // expected record of device calls in order.
    struct Case {
        const char* what;
        char letter;
        int times;
        unsigned long fails;
        SpeedAnswer::Kind kind;
        int code;
        std::vector<std::string> calls;
    };
    // In the 8x case the configuration call fails, so the disc kind is unknown and the speed is
    // counted in CD multiples: 8 × 176 = 1408. Asking for 0 sends 65535 without reading the
    // configuration. A refused 4x (704) keeps the system code, and drive C is refused before any
    // call.
    const Case cases[] = {
        {"8x", 'D', 8, 0, SpeedAnswer::Kind::Taken, 0, {"configuration", "\\\\.\\D: 1408"}},
        {"maximum", 'D', 0, 0, SpeedAnswer::Kind::Taken, 0, {"\\\\.\\D: 65535"}},
        {"refused",
         'D',
         4,
         ERROR_INVALID_FUNCTION,
         SpeedAnswer::Kind::Refused,
         ERROR_INVALID_FUNCTION,
         {"configuration", "\\\\.\\D: 704"}},
        {"not a CD-ROM drive", 'C', 4, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        // Only the D root reports a CD-ROM drive; every other root reports a fixed drive, so
        // letter C must never reach a device call.
        WindowsDriveSpeed speed({[](const std::wstring& root) -> unsigned {
                                     return root == L"D:\\" ? DRIVE_CDROM : DRIVE_FIXED;
                                 },
                                 [&](const std::wstring& device, unsigned short kilobytes) {
                                     calls.push_back(narrow(device) + " " +
                                                     std::to_string(kilobytes));
                                     // Answers with the case's code, where 0 means the drive took
                                     // the speed.
                                     return c.fails;
                                 },
                                 [&](const std::wstring&, std::vector<std::uint8_t>&) {
                                     calls.emplace_back("configuration");
                                     // This configuration read always fails, which is what sends
                                     // setSpeed to its CD-multiple fallback in these cases.
                                     return 1UL;
                                 }});
        const SpeedAnswer answer = speed.setSpeed(c.letter, c.times);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.code, c.code) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// A speed is the disc's own: 8x of a DVD is a DVD's 8x, in the CD multiples drives count in.
TEST(DriveSpeed, ADvdIsAskedForInDvdMultiples)
{
    std::vector<unsigned short> asked;
    // Every drive is a CD-ROM drive here, and the configuration read succeeds with a header naming
    // a DVD.
    WindowsDriveSpeed speed({[](const std::wstring&) -> unsigned { return DRIVE_CDROM; },
                             [&](const std::wstring&, unsigned short kilobytes) {
                                 asked.push_back(kilobytes);
                                 return 0UL;
                             },
                             [](const std::wstring&, std::vector<std::uint8_t>& header) {
                                 header = {0, 0, 0, 0x2C, 0, 0, 0, 0x10};
                                 return 0UL;
                             }});
    EXPECT_EQ(speed.setSpeed('D', 8).kind, SpeedAnswer::Kind::Taken);
    EXPECT_EQ(speed.setSpeed('D', 0).kind, SpeedAnswer::Kind::Taken);
    // 8x of a DVD goes out as 63 × 176 = 11088 instead of the CD's 8 × 176 = 1408, while 0 still
    // asks for 0xFFFF whatever the disc.
    EXPECT_EQ(asked, (std::vector<unsigned short>{63 * 176, 0xFFFF}));
}

// The disc's kind through its calls, without a drive: the CD-ROM drive behind the letter is asked
// for its configuration's header, and whatever fails on the way leaves the kind unknown.
TEST(DriveSpeed, TheDiscKindIsAskedOfTheDriveBehindTheLetter)
{
    struct Case {
        const char* what;
        char letter;
        unsigned long fails;
        std::vector<std::uint8_t> header;
        DiscKind kind;
        std::vector<std::string> calls;
    };
    // A full eight-byte header; the cases below differ only in its last byte, and each case's name
    // says which disc that byte stands for.
    const std::vector<std::uint8_t> dvd{0, 0, 0, 0x2C, 0, 0, 0, 0x1B};
    // Only the CD and DVD headers give a known kind. A BD header, a header cut to four bytes, a
    // failed read and a letter that is not a CD-ROM drive all give Unknown.
    const Case cases[] = {
        {"DVD+R", 'D', 0, dvd, DiscKind::Dvd, {"\\\\.\\D:"}},
        {"CD-ROM", 'D', 0, {0, 0, 0, 0x2C, 0, 0, 0, 0x08}, DiscKind::Cd, {"\\\\.\\D:"}},
        {"BD-ROM", 'D', 0, {0, 0, 0, 0x2C, 0, 0, 0, 0x40}, DiscKind::Unknown, {"\\\\.\\D:"}},
        {"short answer", 'D', 0, {0, 0, 0, 0x2C}, DiscKind::Unknown, {"\\\\.\\D:"}},
        {"not ready", 'D', ERROR_NOT_READY, dvd, DiscKind::Unknown, {"\\\\.\\D:"}},
        {"not a CD-ROM drive", 'C', 0, dvd, DiscKind::Unknown, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        WindowsDriveSpeed speed(
            {[](const std::wstring& root) -> unsigned {
                 return root == L"D:\\" ? DRIVE_CDROM : DRIVE_FIXED;
             },
             [&](const std::wstring&, unsigned short) {
                 // Recording a speed call here lets the expected lists show that discKind never
                 // sends a speed.
                 calls.emplace_back("setSpeed");
                 return 1UL;
             },
             [&](const std::wstring& device, std::vector<std::uint8_t>& header) {
                 calls.push_back(narrow(device));
                 // On failure the fake hands back an empty header, so no result can come from
                 // bytes of an earlier answer.
                 header = c.fails == 0 ? c.header : std::vector<std::uint8_t>{};
                 return c.fails;
             }});
        EXPECT_EQ(speed.discKind(c.letter), c.kind) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

}  // namespace
}  // namespace velloran
