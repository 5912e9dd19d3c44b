#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/ReportFormat.h"

namespace velloran {

// The fastest speed --speed takes, as a multiple of 1x: no drive reads faster.
constexpr int MaxDriveSpeed = 100;
// More passes than this over a bad sector only wear the drive.
constexpr int MaxRetries = 100;

struct CommandLine {
    enum class Mode { Window, Check, ListDrives, Help, Version };
    Mode mode = Mode::Window;
    std::vector<std::string> drives;
    std::int32_t blockSize = 0;  // 0: the default
    std::string rescueFolder;    // as the user named it; "" for no rescue
    std::string reportFile;      // "" for standard output
    std::optional<ReportFormat> format;
    // --checksums: false with "off" (no checksum list at all); a list as the user named it.
    bool discChecksumLists = true;
    std::string checksumList;
    // --speed: the drive's reading speed as a multiple of 1x, 0 for its maximum; none: left as is.
    std::optional<int> speed;
    // --picture: the run's picture as a PNG file (a Linux path); "" for none.
    std::string pictureFile;
    // --map: read every file past its failures; --retries: more passes over what stays
    // unreadable.
    bool mapMode = false;
    std::int32_t retries = 0;
    // --slow-seconds: a read slower than this is slow; none: the default.
    std::optional<double> slowSeconds;
    // --time-limit: the check stops after this many seconds; none: no limit.
    std::optional<double> timeLimit;
    // Bad usage, in a line; the program then prints it with the usage and exits with 2.
    std::string error;
};

// The window (and Qt's own options) unless one of the program's options is given.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
// --version: the name and version, the copyright and the licence, as GNU programs give them.
std::string versionText();

}  // namespace velloran
