/*
 * Checks that discKindOfConfiguration reads the current profile from bytes 6 and 7 of a GET
 * CONFIGURATION header and turns only CD and DVD profiles into a kind. Every other profile, a
 * header shorter than eight bytes, or a length field that ends before the profile gives Unknown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/DriveSpeed.h"

using namespace velloran;

namespace {

// The 8-byte header of GET CONFIGURATION with `profile` as the current one.
std::vector<std::uint8_t> header(unsigned profile, std::uint8_t length = 0x2C)
{
    // Bytes 0 to 3 are the data length, big-endian, with only the low byte set here. Bytes 6 and 7
    // are the profile, high byte first, so 0x0808 becomes 0x08, 0x08.
    return {0,
            0,
            0,
            length,
            0,
            0,
            static_cast<std::uint8_t>(profile >> 8),
            static_cast<std::uint8_t>(profile)};
}

}  // namespace

TEST(DiscKind, TheCurrentProfileNamesTheDisc)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> header;
        DiscKind kind;
    };
    // A length of 3 counts the bytes after the length field, so it stops short of byte 7. The
    // 0x0808 case shows the high byte is read too, not just the low one.
    const Case cases[] = {
        {"CD-ROM", header(0x08), DiscKind::Cd},
        {"CD-R", header(0x09), DiscKind::Cd},
        {"CD-RW", header(0x0A), DiscKind::Cd},
        {"DVD-ROM", header(0x10), DiscKind::Dvd},
        {"DVD-R", header(0x11), DiscKind::Dvd},
        {"DVD-RAM", header(0x12), DiscKind::Dvd},
        {"DVD-R DL", header(0x15), DiscKind::Dvd},
        {"DVD+RW", header(0x1A), DiscKind::Dvd},
        {"DVD+R", header(0x1B), DiscKind::Dvd},
        {"DVD+RW DL", header(0x2A), DiscKind::Dvd},
        {"DVD+R DL", header(0x2B), DiscKind::Dvd},
        {"double-density CD-ROM", header(0x20), DiscKind::Unknown},
        {"double-density CD-RW", header(0x22), DiscKind::Unknown},
        {"no disc", header(0x00), DiscKind::Unknown},
        {"removable disk", header(0x02), DiscKind::Unknown},
        {"BD-ROM", header(0x40), DiscKind::Unknown},
        {"BD-R", header(0x41), DiscKind::Unknown},
        {"HD DVD-ROM", header(0x50), DiscKind::Unknown},
        {"a CD profile in the high byte", header(0x0808), DiscKind::Unknown},
        {"a length that stops before the profile", header(0x10, 3), DiscKind::Unknown},
        {"a long length", {0, 0, 1, 0, 0, 0, 0, 0x10}, DiscKind::Dvd},
        {"seven bytes", {0, 0, 0, 8, 0, 0, 0}, DiscKind::Unknown},
        {"nothing", {}, DiscKind::Unknown},
    };
    // Each case's name is streamed into its failure message so that a failing entry can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(discKindOfConfiguration(c.header), c.kind) << c.what;
}
