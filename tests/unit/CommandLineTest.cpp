/*
 * Checks parseCommandLine with tables of argument lists, each paired with either the fields the
 * returned CommandLine must hold or the exact error text it must carry. Accepted rows cover values
 * given apart or after "=", several drives after --check, and toolkit options such as -platform or
 * -style, which leave the window mode. Refused rows cover missing, empty or option-like values,
 * options given twice, numbers out of range, options that need --check, and unknown arguments. The
 * later tests check the checksum, speed, picture and map-mode fields.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using namespace velloran;
using Mode = CommandLine::Mode;

// Every row must parse with an empty error. A field the row does not set must keep its default: 0,
// "" or nullopt. For example, "--block-size=67108864" before "--check=E" gives blockSize 67108864
// and drives {"E"}, so option order does not matter and the upper bound is included. "--help"
// after a drive gives Help mode but keeps the drive. "--report -" leaves reportFile empty, while
// "--report=--odd" keeps "--odd" as the file name.
TEST(CommandLineOptions, ReadsEveryForm)
{
    // In a row, blockSize 0 and "" for rescue or report mean the option was not given, and an
    // empty format means no --format.
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        std::vector<std::string> drives;
        std::int32_t blockSize;
        std::string rescue;
        std::string report;
        std::optional<ReportFormat> format;
    };
    // The -platform and -style rows show that a toolkit option takes the following argument as its
    // value and does not leave the window mode; -reverse takes none.
    const Case cases[] = {
        {{}, Mode::Window, {}, 0, "", "", {}},
        {{"-platform", "offscreen"}, Mode::Window, {}, 0, "", "", {}},
        {{"--check", "D:"}, Mode::Check, {"D:"}, 0, "", "", {}},
        {{"--check", "D:", "/mnt/disc", "--block-size", "2048"},
         Mode::Check,
         {"D:", "/mnt/disc"},
         2048,
         "",
         "",
         {}},
        {{"--block-size=67108864", "--check=E"}, Mode::Check, {"E"}, 67108864, "", "", {}},
        {{"--check", "D", "--rescue", "/tmp/save", "--report", "r.json", "--format", "tsv"},
         Mode::Check,
         {"D"},
         0,
         "/tmp/save",
         "r.json",
         ReportFormat::Tsv},
        {{"--list-drives"}, Mode::ListDrives, {}, 0, "", "", {}},
        {{"--check", "D:", "--help"}, Mode::Help, {"D:"}, 0, "", "", {}},
        {{"--check", "D:", "--report", "-"}, Mode::Check, {"D:"}, 0, "", "", {}},
        {{"--check", "D:", "--report=--odd"}, Mode::Check, {"D:"}, 0, "", "--odd", {}},
        {{"-style", "fusion", "-reverse"}, Mode::Window, {}, 0, "", "", {}},
        {{"--version"}, Mode::Version, {}, 0, "", "", {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        // The trace uses the first argument and falls back to "(none)" for an empty list, since
        // front() of an empty vector cannot be read.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        // The error is compared first, so a row that fails to parse shows its reason before the
        // field mismatches.
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.drives, c.drives);
        EXPECT_EQ(line.blockSize, c.blockSize);
        EXPECT_EQ(line.rescueFolder, c.rescue);
        EXPECT_EQ(line.reportFile, c.report);
        EXPECT_EQ(line.format, c.format);
    }
}

// Only the error text is compared, and exactly, so the wording of each message is part of what
// must hold. For --block-size, 0, 67108865 and "12k" all give the same range message: only a plain
// whole number from 1 to 67108864 passes.
TEST(CommandLineOptions, RefusesBadUsageWithAReason)
{
    // Each pair holds the arguments and the exact message expected from them.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--check"}, "--check needs a drive"},
        {{"--check", "D:", "--block-size", "0"},
         "--block-size takes a whole number from 1 to 67108864"},
        {{"--check", "D:", "--block-size", "67108865"},
         "--block-size takes a whole number from 1 to 67108864"},
        {{"--check", "D:", "--block-size", "12k"},
         "--block-size takes a whole number from 1 to 67108864"},
        {{"--check", "D:", "--block-size"}, "--block-size needs a value"},
        {{"--check", "D:", "--format", "csv"}, "--format is tsv or json, not csv"},
        {{"--check", "D:", "E:", "--rescue", "/tmp/s"},
         "--rescue takes one drive: the rescue folder must be empty when a check begins"},
        {{"--report", "x.tsv"},
         "--check is needed with --block-size, --rescue, --report, --format, --checksums, --speed, "
         "--picture, --map, --retries, --slow-seconds and --time-limit"},
        {{"--check", "D:", "--verbose"}, "unknown argument --verbose"},
        // Mistyped or unknown, these must never open the window.
        {{"--bogus"}, "unknown argument --bogus"},
        {{"--chek", "D:"}, "unknown argument --chek"},
        {{"-h"}, "unknown argument -h"},
        {{"D:"}, "unknown argument D:"},
        {{"-style"}, "unknown argument -style"},
        {{"--help=x"}, "unknown argument --help=x"},
        // A value is never the next option.
        {{"--check", "D:", "--report", "--format", "json"}, "--report needs a value"},
        {{"--check", "D:", "--rescue", "--report", "r.tsv"}, "--rescue needs a value"},
        {{"--check", "D:", "--format"}, "--format needs a value"},
        {{"--check", "D:", "--report", ""}, "--report needs a file name"},
        // The last of two would win silently.
        {{"--check", "D:", "--block-size", "512", "--block-size", "2048"},
         "--block-size is given twice"},
        {{"--check", "D:", "--report", "a.tsv", "--report=b.tsv"}, "--report is given twice"},
        {{"--check", "D:", "--format", "tsv", "--format", "json"}, "--format is given twice"},
        {{"--check", "D:", "--rescue", "/a", "--rescue", "/b"}, "--rescue is given twice"},
        {{"--check", "D:", "--check", "E:"}, "--check is given twice"},
        {{"--list-drives", "--list-drives"}, "--list-drives is given twice"},
        {{"--check", "D:", "--checksums"}, "--checksums needs a value"},
        {{"--check", "D:", "--checksums", "off", "--checksums", "a.md5"},
         "--checksums is given twice"},
        {{"--check", "D:", "--speed", "0"}, "--speed takes max or a whole number from 1 to 100"},
        {{"--check", "D:", "--speed", "101"}, "--speed takes max or a whole number from 1 to 100"},
        {{"--check", "D:", "--speed", "8x"}, "--speed takes max or a whole number from 1 to 100"},
        {{"--check", "D:", "--speed", "4", "--speed", "8"}, "--speed is given twice"},
        {{"--check", "D:", "--picture"}, "--picture needs a value"},
        {{"--check", "D:", "--picture", ""}, "--picture needs a file name"},
        {{"--list-drives", "--format", "json"}, "--list-drives takes no other option"},
        {{"--list-drives", "--check", "D:"}, "--list-drives and --check go separately"},
    };
    // The last argument is printed on failure to tell the rows apart.
    for (const auto& [arguments, error] : cases)
        EXPECT_EQ(parseCommandLine(arguments).error, error) << arguments.back();
}

// With no --checksums, disc lists stay on and the list is empty. The value "off" turns disc lists
// off. Any other value is a list path: "./off" is kept as a path and leaves disc lists on, so only
// the bare word switches them off.
TEST(CommandLineOptions, ChecksumsTakeAListOrOff)
{
    const struct {
        std::vector<std::string> arguments;
        bool discLists;
        std::string list;
    } cases[] = {
        {{"--check", "D:"}, true, ""},
        {{"--check", "D:", "--checksums", "off"}, false, ""},
        {{"--check", "D:", "--checksums", "/home/me/photos.sha256"},
         true,
         "/home/me/photos.sha256"},
        {{"--check", "D:", "--checksums=./off"}, true, "./off"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.error, "") << c.arguments.back();
        EXPECT_EQ(line.discChecksumLists, c.discLists) << c.arguments.back();
        EXPECT_EQ(line.checksumList, c.list) << c.arguments.back();
    }
}

// Speed is nullopt when not given, and "max" is stored as 0. The numbers 8 and 100 are kept as
// given, so the top of the 1-to-100 range is included. The "=" form keeps a picture path whole,
// spaces included.
TEST(CommandLineOptions, SpeedAndPicture)
{
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> speed;
        std::string picture;
    } cases[] = {
        {{"--check", "D:"}, std::nullopt, ""},
        {{"--check", "D:", "--speed", "max"}, 0, ""},
        {{"--check", "D:", "--speed=8", "--picture", "run.png"}, 8, "run.png"},
        {{"--check", "D:", "--speed", "100", "--picture=/tmp/a b.png"}, 100, "/tmp/a b.png"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.error, "") << c.arguments.back();
        EXPECT_EQ(line.speed, c.speed) << c.arguments.back();
        EXPECT_EQ(line.pictureFile, c.picture) << c.arguments.back();
    }
}

// Without --map, mapMode is false and retries 0. slowSeconds and timeLimit stay nullopt unless
// given. 604800 is accepted for both, so that bound is included.
TEST(CommandLineOptions, MapModeAndItsLimits)
{
    const struct {
        std::vector<std::string> arguments;
        bool map;
        std::int32_t retries;
        std::optional<double> slow;
        std::optional<double> limit;
    } cases[] = {
        {{"--check", "D:"}, false, 0, std::nullopt, std::nullopt},
        {{"--check", "D:", "--map"}, true, 0, std::nullopt, std::nullopt},
        {{"--check", "D:", "--map", "--retries", "3"}, true, 3, std::nullopt, std::nullopt},
        {{"--check", "D:", "--map", "--retries=0", "--slow-seconds", "0.5"}, true, 0, 0.5, {}},
        {{"--check", "D:", "--time-limit", "3600"}, false, 0, std::nullopt, 3600.0},
        {{"--check", "D:", "--slow-seconds=2", "--time-limit=90.5"}, false, 0, 2.0, 90.5},
        {{"--check", "D:", "--slow-seconds=604800", "--time-limit=604800"},
         false,
         0,
         604800.0,
         604800.0},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        // The trace names the last argument of the row.
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.mapMode, c.map);
        EXPECT_EQ(line.retries, c.retries);
        EXPECT_EQ(line.slowSeconds, c.slow);
        EXPECT_EQ(line.timeLimit, c.limit);
    }

    // A --retries given without --map is refused even when its value is 0. --map takes no value.
    // The seconds options refuse 0, words, nan, inf, 604800.5 and 1e9. A bare --map without
    // --check gets the same message that lists every option needing --check.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--check", "D:", "--retries", "2"},
         "--retries goes with --map: without it a file's "
         "reading ends at its first failure"},
        // The option's presence, not its value: 0 passes is still a map-mode setting.
        {{"--check", "D:", "--retries", "0"},
         "--retries goes with --map: without it a file's "
         "reading ends at its first failure"},
        {{"--check", "D:", "--map", "--retries", "101"},
         "--retries takes a whole number from 0 to 100"},
        {{"--check", "D:", "--map", "--retries", "-1"},
         "--retries takes a whole number from 0 to 100"},
        {{"--check", "D:", "--map=yes"}, "unknown argument --map=yes"},
        {{"--check", "D:", "--map", "--map"}, "--map is given twice"},
        {{"--check", "D:", "--time-limit", "0"},
         "--time-limit takes a number of seconds above 0, at most 604800"},
        {{"--check", "D:", "--slow-seconds", "fast"},
         "--slow-seconds takes a number of seconds above 0, at most 604800"},
        {{"--check", "D:", "--time-limit", "nan"},
         "--time-limit takes a number of seconds above 0, at most 604800"},
        {{"--check", "D:", "--time-limit", "604800.5"},
         "--time-limit takes a number of seconds above 0, at most 604800"},
        {{"--check", "D:", "--slow-seconds", "1e9"},
         "--slow-seconds takes a number of seconds above 0, at most 604800"},
        {{"--check", "D:", "--time-limit", "inf"},
         "--time-limit takes a number of seconds above 0, at most 604800"},
        {{"--map"},
         "--check is needed with --block-size, --rescue, --report, --format, "
         "--checksums, --speed, --picture, --map, --retries, --slow-seconds and "
         "--time-limit"},
    };
    for (const auto& [arguments, error] : refused)
        EXPECT_EQ(parseCommandLine(arguments).error, error) << arguments.back();
}
