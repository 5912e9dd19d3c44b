/*
 * Tests LinuxDriveSpeed, which looks up the OpticalDrive behind a letter, then either sets the
 * read speed with the CDROM_SELECT_SPEED ioctl or sends the drive a packet command to learn the
 * disc kind. Most tests give it a Calls set of four fakes (open, ioctl, close, packet) that log
 * each call, so the exact sequence on the device is checked. An image answers DiscImage, and a
 * mount of something else or an unbound letter answers NotADrive, without any call. The last test
 * uses the real calls on device nodes that are not drives and on a live fuseiso mount.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/cdrom.h>

#include "platform/linux/LinuxDriveSpeed.h"
#include "platform/linux/LinuxFileServices.h"
#include "support/DiscImage.h"
#include "support/FuseAvailability.h"
#include "support/FuseMount.h"
#include "support/TempDir.h"
#include "support/TreeBuilder.h"

namespace velloran {
namespace {

// D: and E: are drives, F: an image, G: a mount of something else; no other letter is bound.
std::optional<OpticalDrive> drives(char letter)
{
    // Only F: carries an image binding and the trailing true. G: is a FUSE mount whose device is
    // no device node.
    switch (letter) {
    case 'D': return OpticalDrive{"sr0", "/media/cd", "/dev/sr0", "iso9660"};
    case 'E': return OpticalDrive{"sr1", "", "/dev/sr1", ""};
    case 'F':
        return OpticalDrive{
            "img", "/tmp/img", "/tmp/a.iso", "fuse.fuseiso", imageBinding("/tmp/img"), true};
    case 'G': return OpticalDrive{"x", "/tmp/x", "faultfs", "fuse.faultfs"};
    default: return std::nullopt;
    }
}

std::string hex(std::span<const std::uint8_t> bytes)
{
    // Each byte becomes a space and two lowercase hex digits, so {0x46, 0x01} gives " 46 01". The
    // four chars hold those three plus the terminator.
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, " %02x", byte);
        text += two;
    }
    return text;
}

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
    // Every open of the device is expected with these flags.
    const std::string flags = std::to_string(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string request = std::to_string(CDROM_SELECT_SPEED);
    // For a nonzero speed the device is first opened for a packet, closed, then reopened for the
    // ioctl; the failing fake packet leaves 8 passed on as 8. Speed 0, named maximum, sends no
    // packet. A failed ioctl is Refused with its errno. When open fails, both opens are attempted
    // with no close, because no descriptor was returned.
    const Case cases[] = {
        {"8x",
         'E',
         8,
         0,
         0,
         SpeedAnswer::Kind::Taken,
         0,
         {"open /dev/sr1 " + flags, "packet", "close 7", "open /dev/sr1 " + flags,
          "ioctl 7 " + request + " 8", "close 7"}},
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
         {"open /dev/sr0 " + flags, "packet", "close 7", "open /dev/sr0 " + flags,
          "ioctl 7 " + request + " 4", "close 7"}},
        {"cannot open",
         'D',
         4,
         EACCES,
         0,
         SpeedAnswer::Kind::Refused,
         EACCES,
         {"open /dev/sr0 " + flags, "open /dev/sr0 " + flags}},
        {"image", 'F', 4, 0, 0, SpeedAnswer::Kind::DiscImage, 0, {}},
        {"another mount", 'G', 4, 0, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
        {"no drive", 'H', 4, 0, 0, SpeedAnswer::Kind::NotADrive, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        // open and ioctl give descriptor 7 or success unless the case sets an errno, in which case
        // they return -1 with it. close always succeeds, and the packet always fails.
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
            },
            [&](int, std::span<const std::uint8_t>, std::span<std::uint8_t>) {
                calls.emplace_back("packet");
                return -1;
            }};
        LinuxDriveSpeed speed(drives, system);
        const SpeedAnswer answer = speed.setSpeed(c.letter, c.times);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.code, c.code) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// A speed is the disc's own: 4x of a DVD is a DVD's 4x, asked in the CD multiples the request
// counts in; the maximum stays the maximum.
TEST(DriveSpeed, ADvdIsAskedForInDvdMultiples)
{
    // With the drive answering as for a DVD, the ioctl receives 31 for 4x and 126 for 16x, while 0
    // stays 0.
    const std::pair<int, int> cases[] = {{4, 31}, {16, 126}, {0, 0}};
    for (const auto& [times, multiple] : cases) {
        std::vector<int> asked;
        LinuxDriveSpeed::Calls system{
            [](const char*, int) { return 7; },
            [&](int, unsigned long, int argument) {
                asked.push_back(argument);
                return 0;
            },
            [](int) { return 0; },
            [](int, std::span<const std::uint8_t>, std::span<std::uint8_t> answer) {
                // These are the same answer bytes that the disc kind test maps to DiscKind::Dvd.
                const std::uint8_t dvd[] = {0, 0, 0, 0x2C, 0, 0, 0, 0x10};
                std::copy(std::begin(dvd), std::end(dvd), answer.begin());
                return 8;
            }};
        LinuxDriveSpeed speed(drives, system);
        EXPECT_EQ(speed.setSpeed('D', times).kind, SpeedAnswer::Kind::Taken) << times;
        // The ioctl must be made exactly once, with the converted value.
        EXPECT_EQ(asked, std::vector<int>{multiple}) << times;
    }
}

// The disc's kind through its system calls, without a drive: the drive's device is asked GET
// CONFIGURATION for its header, and whatever fails on the way leaves the kind unknown.
TEST(DriveSpeed, TheDiscKindIsAskedOfTheDriveBehindTheLetter)
{
    struct Case {
        const char* what;
        char letter;
        int openFails;    // errno, or 0
        int packetFails;  // errno, or 0
        std::vector<std::uint8_t> answer;
        DiscKind kind;
        std::vector<std::string> calls;
    };
    const std::string open = "open /dev/sr0 " + std::to_string(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The command is sent on descriptor 7 with an 8-byte answer buffer.
    const std::string packet = "packet 7 46 01 00 00 00 00 00 00 08 00 into 8";
    const std::vector<std::uint8_t> dvd{0, 0, 0, 0x2C, 0, 0, 0, 0x10};
    const std::vector<std::uint8_t> cd{0, 0, 0, 0x2C, 0, 0, 0, 0x09};
    // The DVD and CD answers differ only in their last byte. An answer of 4 bytes, a packet
    // failing with EIO or ENOTTY, and the empty-drive answer all give Unknown. Once open has
    // succeeded, close still follows; if open fails, there is no packet and no close.
    const Case cases[] = {
        {"DVD", 'D', 0, 0, dvd, DiscKind::Dvd, {open, packet, "close 7"}},
        {"CD", 'D', 0, 0, cd, DiscKind::Cd, {open, packet, "close 7"}},
        {"empty drive",
         'D',
         0,
         0,
         {0, 0, 0, 4, 0, 0, 0, 0},
         DiscKind::Unknown,
         {open, packet, "close 7"}},
        {"short answer", 'D', 0, 0, {0, 0, 0, 0x2C}, DiscKind::Unknown, {open, packet, "close 7"}},
        {"refused", 'D', 0, EIO, dvd, DiscKind::Unknown, {open, packet, "close 7"}},
        {"not a SCSI device", 'D', 0, ENOTTY, dvd, DiscKind::Unknown, {open, packet, "close 7"}},
        {"cannot open", 'D', EACCES, 0, dvd, DiscKind::Unknown, {open}},
        {"image", 'F', 0, 0, dvd, DiscKind::Unknown, {}},
        {"another mount", 'G', 0, 0, dvd, DiscKind::Unknown, {}},
        {"no drive", 'H', 0, 0, dvd, DiscKind::Unknown, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        LinuxDriveSpeed::Calls system{
            [&](const char* path, int how) {
                calls.push_back(std::string("open ") + path + " " + std::to_string(how));
                errno = c.openFails;
                return c.openFails != 0 ? -1 : 7;
            },
            [&](int, unsigned long, int) {
                // Logged so that any ioctl during a kind query would show up in the calls; none is
                // expected.
                calls.emplace_back("ioctl");
                return -1;
            },
            [&](int fd) {
                calls.push_back("close " + std::to_string(fd));
                return 0;
            },
            [&](int fd, std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) {
                calls.push_back("packet " + std::to_string(fd) + hex(command) + " into " +
                                std::to_string(answer.size()));
                if (c.packetFails != 0) {
                    errno = c.packetFails;
                    return -1;
                }
                // At most the buffer's size is copied, so the short case fills only 4 of the 8
                // bytes and returns 4.
                const std::size_t given = std::min(answer.size(), c.answer.size());
                std::copy_n(c.answer.begin(), given, answer.begin());
                return static_cast<int>(given);
            }};
        LinuxDriveSpeed speed(drives, system);
        EXPECT_EQ(speed.discKind(c.letter), c.kind) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// The real system calls on what is not a drive: a device node of another kind, a missing one, a
// loop device, and an ISO image mounted by fuseiso. Each is Unknown, and nothing breaks.
TEST(DriveSpeed, TheKindOfWhatIsNoDriveIsUnknown)
{
    // Real system calls on /dev/null, a node that does not exist and a loop device must each give
    // Unknown without failing.
    LinuxDriveSpeed nodes([](char letter) -> std::optional<OpticalDrive> {
        switch (letter) {
        case 'D': return OpticalDrive{"null", "/tmp/x", "/dev/null", "iso9660"};
        case 'E': return OpticalDrive{"none", "/tmp/x", "/dev/velloran-no-such-drive", "iso9660"};
        case 'F': return OpticalDrive{"loop0", "/tmp/x", "/dev/loop0", "iso9660"};
        default: return std::nullopt;
        }
    });
    for (const char letter : {'D', 'E', 'F'})
        EXPECT_EQ(nodes.discKind(letter), DiscKind::Unknown) << letter;

    VELLORAN_REQUIRE_FUSE();
    test::TempDir work;
    test::TreeBuilder tree(work / "tree");
    tree.textFile("A.TXT", "a");
    const std::filesystem::path image = work / "x.iso";
    test::DiscImage::build(tree.root(), "KIND", image);
    const std::filesystem::path mountPoint = work / "mnt";
    std::filesystem::create_directory(mountPoint);
    // -f keeps fuseiso in the foreground and -s makes it single-threaded.
    test::FuseMount mount({"fuseiso", "-n", image.string(), mountPoint.string(), "-f", "-s"},
                          mountPoint, work / "fuseiso.log");
    ASSERT_TRUE(mount.mounted());
    test::TempDir noSysfs;
    // An empty directory is passed as the sysfs root, and the drives are read from this process's
    // mountinfo.
    SystemDriveSource source(noSysfs.path(), "/proc/self/mountinfo");
    LinuxFileServices files(source);
    LinuxDriveSpeed speed([&files](char letter) { return files.opticalDrive(letter); });
    char letter = 0;
    // The fuseiso mount is found by its mount point among D: to Z:, and letter stays 0 if none
    // matches.
    for (char l = 'D'; l <= 'Z' && letter == 0; ++l)
        if (const auto drive = files.opticalDrive(l); drive && drive->mountPoint == mountPoint)
            letter = l;
    ASSERT_NE(letter, 0);
    // The image answers Unknown for its kind and DiscImage for a speed request.
    EXPECT_EQ(speed.discKind(letter), DiscKind::Unknown);
    EXPECT_EQ(speed.setSpeed(letter, 4).kind, SpeedAnswer::Kind::DiscImage);
}

}  // namespace
}  // namespace velloran
