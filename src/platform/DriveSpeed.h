#pragma once

namespace velloran {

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
};

}  // namespace velloran
