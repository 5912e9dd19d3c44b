#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/cdrom.h>

#include "platform/linux/LinuxDriveSpeed.h"

namespace velloran {
namespace {

// The speed request through its system calls, without a drive: which device is opened how, and
// which request it is given.
TEST(DriveSpeed, TheRightRequestGoesToTheDriveBehindTheLetter)
{
    struct Case {
        const char* what;
        char letter;
        int times;
        int openFails;   // errno, or 0
        int ioctlFails;  // errno, or 0
        SpeedAnswer::Kind kind;
        int code;
        std::vector<std::string> calls;
    };
    const std::string flags = std::to_string(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string request = std::to_string(CDROM_SELECT_SPEED);
    const Case cases[] = {
        {"8x",
         'E',
         8,
         0,
         0,
         SpeedAnswer::Kind::Taken,
         0,
         {"open /dev/sr1 " + flags, "ioctl 7 " + request + " 8", "close 7"}},
        {"maximum",
         'D',
         0,
         0,
         0,
         SpeedAnswer::Kind::Taken,
         0,
         {"open /dev/sr0 " + flags, "ioctl 7 " + request + " 0", "close 7"}},
        {"refused",
         'D',
         4,
         0,
         EIO,
         SpeedAnswer::Kind::Refused,
         EIO,
         {"open /dev/sr0 " + flags, "ioctl 7 " + request + " 4", "close 7"}},
        {"cannot open",
         'D',
         4,
         EACCES,
         0,
         SpeedAnswer::Kind::Refused,
         EACCES,
         {"open /dev/sr0 " + flags}},
        {"image", 'F', 4, 0, 0, SpeedAnswer::Kind::DiscImage, 0, {}},
        {"another mount", 'G', 4, 0, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
        {"no drive", 'H', 4, 0, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        LinuxDriveSpeed::Calls system{
            [&](const char* path, int how) {
                calls.push_back(std::string("open ") + path + " " + std::to_string(how));
                errno = c.openFails;
                return c.openFails != 0 ? -1 : 7;
            },
            [&](int fd, unsigned long what, int argument) {
                calls.push_back("ioctl " + std::to_string(fd) + " " + std::to_string(what) + " " +
                                std::to_string(argument));
                errno = c.ioctlFails;
                return c.ioctlFails != 0 ? -1 : 0;
            },
            [&](int fd) {
                calls.push_back("close " + std::to_string(fd));
                errno = 0;
                return 0;
            }};
        LinuxDriveSpeed speed(
            [](char letter) -> std::optional<OpticalDrive> {
                switch (letter) {
                case 'D': return OpticalDrive{"sr0", "/media/cd", "/dev/sr0", "iso9660"};
                case 'E': return OpticalDrive{"sr1", "", "/dev/sr1", ""};
                case 'F':
                    return OpticalDrive{
                        "img", "/tmp/img", "/tmp/a.iso", "fuse.fuseiso", imageBinding("/tmp/img"),
                        true};
                case 'G': return OpticalDrive{"x", "/tmp/x", "faultfs", "fuse.faultfs"};
                default: return std::nullopt;
                }
            },
            system);
        const SpeedAnswer answer = speed.setSpeed(c.letter, c.times);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.code, c.code) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

}  // namespace
}  // namespace velloran
