#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/WindowsDriveSpeed.h"

namespace velloran {
namespace {

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The speed request through its calls, without a drive: which device gets which speed.
TEST(DriveSpeed, TheRightRequestGoesToTheDriveBehindTheLetter)
{
    struct Case {
        const char* what;
        char letter;
        int times;
        unsigned long fails;
        SpeedAnswer::Kind kind;
        int code;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"8x", 'D', 8, 0, SpeedAnswer::Kind::Taken, 0, {"\\\\.\\D: 1408"}},
        {"maximum", 'D', 0, 0, SpeedAnswer::Kind::Taken, 0, {"\\\\.\\D: 65535"}},
        {"refused",
         'D',
         4,
         ERROR_INVALID_FUNCTION,
         SpeedAnswer::Kind::Refused,
         ERROR_INVALID_FUNCTION,
         {"\\\\.\\D: 704"}},
        {"not a CD-ROM drive", 'C', 4, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        WindowsDriveSpeed speed({[](const std::wstring& root) -> unsigned {
                                     return root == L"D:\\" ? DRIVE_CDROM : DRIVE_FIXED;
                                 },
                                 [&](const std::wstring& device, unsigned short kilobytes) {
                                     calls.push_back(narrow(device) + " " +
                                                     std::to_string(kilobytes));
                                     return c.fails;
                                 }});
        const SpeedAnswer answer = speed.setSpeed(c.letter, c.times);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.code, c.code) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

}  // namespace
}  // namespace velloran
