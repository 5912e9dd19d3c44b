#pragma once

#include <cstdint>
#include <span>

namespace velloran {

// What kind of disc a drive holds, where it is known: speeds are then also told as the drive
// makers' multiples.
enum class DiscKind { Unknown, Cd, Dvd };

// The kind from the 8-byte header a drive answers GET CONFIGURATION with: its current profile
// (bytes 6-7) names the medium. Anything but a CD or a DVD (a BD, no disc, a double-density CD,
// a header cut short) is Unknown, so that no speed is told in a wrong unit.
inline DiscKind discKindOfConfiguration(std::span<const std::uint8_t> header)
{
    if (header.size() < 8)
        return DiscKind::Unknown;
    // The length counts what follows it: under 4, the profile was not given.
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) |
                                 (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
    if (length < 4)
        return DiscKind::Unknown;
    const unsigned profile = (unsigned{header[6]} << 8) | header[7];
    if (profile >= 0x08 && profile <= 0x0A)
        return DiscKind::Cd;
    // 0x20-0x22 are double-density CDs, inside the DVDs' range but of neither kind.
    if (profile >= 0x10 && profile <= 0x2B && (profile < 0x20 || profile > 0x22))
        return DiscKind::Dvd;
    return DiscKind::Unknown;
}

// `times` x of a disc of `kind` in the unit both systems' requests count in, a CD's 1x: a DVD's 1x
// (1,385 kB/s) is about 7.9 of them (176 kB/s). A disc of unknown kind is taken as a CD.
constexpr int cdMultipleFor(int times, DiscKind kind)
{
    return kind == DiscKind::Dvd ? (times * 1385 + 88) / 176 : times;
}

// What became of a request for a drive's reading speed.
struct SpeedAnswer {
    enum class Kind {
        Taken,      // the drive took it (it may still read slower, or ignore it)
        NotADrive,  // the letter leads to no optical drive
        DiscImage,  // a disc image has no drive to slow down
        Refused,    // the drive answered with a failure
    };
    Kind kind = Kind::Taken;
    int code = 0;  // Refused: the failure code
};

// Asks the optical drive behind a drive letter to read at a speed, as people do for a bad disc:
// a slower drive retries more gently. What it then reads at is measured, never taken on trust.
class DriveSpeed {
public:
    virtual ~DriveSpeed() = default;
    // `times`: a multiple of 1x; 0: the drive's maximum. It may wait on the drive: ask it aside.
    virtual SpeedAnswer setSpeed(char letter, int times) = 0;
    // The kind of disc in the drive, which the multiples are told in; Unknown for an image, an
    // empty drive, or a drive that does not answer. It may wait on the drive: ask it aside.
    virtual DiscKind discKind(char letter) = 0;
};

}  // namespace velloran
