/*
 * Turns the program's argument list into a CommandLine. The result is either an untouched default,
 * which leaves the window to open, or a chosen mode with its options and the first usage error
 * found. parseCommandLine first lets through a list made only of the toolkit's own window options.
 * Otherwise it walks the arguments once: it splits "--name=value", takes values from the next
 * argument where that is allowed, and records each option name. After the walk it picks the mode
 * from the flags seen and checks the rules between options, most of them only in check mode.
 * usageText and versionText build the help and version texts.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "model/Settings.h"
#include "model/Version.h"

namespace velloran {
namespace {

// A prefix test: true only for text starting with "--", so single-dash window options and drive
// names such as "D:" or "/dev/sr0" never count as options and can be taken as values.
bool isOption(const std::string& argument) { return argument.rfind("--", 0) == 0; }

// Qt's own options for the window, as QApplication takes them ("-style fusion", "-style=fusion").
bool isWindowOption(const std::vector<std::string>& arguments, std::size_t& i)
{
    // Window options that take a value, either joined by "=" or as the next argument.
    static const std::vector<std::string> WithValue = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
        "-style",           "-stylesheet",         "-display",       "-geometry"};
    static const std::vector<std::string> Plain = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                   "-sync"};
    // The index i is taken by reference so that a separate value ("-style fusion") is stepped over
    // and the caller's loop resumes after it.
    const std::string& argument = arguments[i];
    if (std::find(Plain.begin(), Plain.end(), argument) != Plain.end())
        return true;
    for (const std::string& name : WithValue) {
        if (argument.rfind(name + "=", 0) == 0)
            return true;
        // A valued option given last, with nothing after it, is not matched here, so "-style"
        // alone falls through to parseCommandLine and is reported as an unknown argument.
        if (argument == name && i + 1 < arguments.size()) {
            ++i;
            return true;
        }
    }
    return false;
}

// True for an empty list too, so running with no arguments at all returns the default CommandLine
// with no error.
bool onlyWindowOptions(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!isWindowOption(arguments, i))
            return false;
    return true;
}

// A number of seconds, more than 0 and at most a week; nothing for any other text.
std::optional<double> secondsIn(const std::string& text)
{
    double seconds = 0;
    // from_chars parses the whole text; "1.5" gives 1.5, while "1.5s" stops early and is rejected
    // by the end check, and "" fails with an error code.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The test is written as !(seconds > 0) so that a parsed "nan" is rejected too; "inf" fails
    // the upper bound of 604800.
    if (ec != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
        seconds > 7 * 24 * 3600)
        return std::nullopt;
    return seconds;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    // Anything else, a mistyped option included, is bad usage: it must never open the window.
    if (onlyWindowOptions(arguments))
        return line;

    // Keeps only the first message: later failures, including those caused by an earlier bad
    // value, are dropped, so the order of the checks below decides which error the user sees.
    auto fail = [&line](std::string message) {
        if (line.error.empty())
            line.error = std::move(message);
    };
    // Every known option name seen, without its value; it drives the duplicate check, the
    // "--list-drives alone" rule and the --retries rule.
    std::set<std::string> given;
    bool check = false;
    bool listDrives = false;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Only an option is split, at its first "=": "--report=out.tsv" becomes name "--report"
        // with value "out.tsv", while "--report=" gives a present but empty value.
        if (const std::size_t equals = name.find('=');
            isOption(name) && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // A value is never the next option: "--report --format json" names no file.
        auto takeValue = [&]() -> std::string {
            // An inline value always wins, even an empty one, and the next argument is then not
            // consumed.
            if (value)
                return *value;
            // Consuming the next argument advances the loop index, so that argument is not read
            // again as a name.
            if (i + 1 < arguments.size() && !isOption(arguments[i + 1]))
                return arguments[++i];
            // The empty string returned after a failure also trips the option's own empty-value
            // check, but fail keeps this earlier message.
            fail(name + " needs a value");
            return {};
        };
        // The four flag options are known only without an inline value, so "--help=yes" is
        // rejected as unknown.
        const bool known = name == "--check" || name == "--block-size" || name == "--rescue" ||
                           name == "--report" || name == "--format" || name == "--checksums" ||
                           name == "--picture" || name == "--speed" || name == "--retries" ||
                           name == "--slow-seconds" || name == "--time-limit" ||
                           ((name == "--list-drives" || name == "--help" || name == "--version" ||
                             name == "--map") &&
                            !value);
        if (!known) {
            // The message quotes the argument as typed, including any "=value"; a stray value
            // after an unknown option is then reported as unknown in turn but dropped by fail.
            fail("unknown argument " + arguments[i]);
            continue;
        }
        // The last of two would silently win, whichever the user meant.
        if (!given.insert(name).second)
            fail(name + " is given twice");
        // --check takes its inline value and then every following non-option argument as drives:
        // "--check D: E: --map" gives drives D: and E:.
        if (name == "--check") {
            check = true;
            if (value)
                line.drives.push_back(*value);
            while (i + 1 < arguments.size() && !isOption(arguments[i + 1]))
                line.drives.push_back(arguments[++i]);
        } else if (name == "--block-size") {
            const std::string text = takeValue();
            long long size = 0;
            // Parsed as long long so that an over-large number fails the range check instead of
            // overflowing; the int32 cast runs only after that check passes.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
            if (ec != std::errc() || end != text.data() + text.size() || size < 1 ||
                size > MaxBlockSize)
                fail("--block-size takes a whole number from 1 to " + std::to_string(MaxBlockSize));
            else
                line.blockSize = static_cast<std::int32_t>(size);
        } else if (name == "--rescue") {
            line.rescueFolder = takeValue();
            if (line.rescueFolder.empty())
                fail("--rescue needs a folder");
        } else if (name == "--report") {
            const std::string file = takeValue();
            if (file.empty())
                fail("--report needs a file name");
            // "-" is standard output, as for most tools.
            line.reportFile = file == "-" ? std::string() : file;
        } else if (name == "--format") {
            const std::string text = takeValue();
            // A result that tests false means the text names no known format.
            line.format = reportFormatNamed(text);
            if (!line.format)
                fail("--format is tsv or json, not " + text);
        } else if (name == "--checksums") {
            const std::string list = takeValue();
            if (list.empty())
                fail("--checksums needs a list file, or off");
            // "off" checks no list at all; a file of that name is ./off.
            line.discChecksumLists = list != "off";
            // An empty list name after a failure also leaves checksumList empty, with
            // discChecksumLists still true.
            line.checksumList = list == "off" ? std::string() : list;
        } else if (name == "--speed") {
            const std::string text = takeValue();
            int times = 0;
            // The number is parsed before the "max" test, but its result is ignored when the text
            // is "max", which is stored as speed 0.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), times);
            if (text == "max")
                line.speed = 0;
            else if (ec != std::errc() || end != text.data() + text.size() || times < 1 ||
                     times > MaxDriveSpeed)
                fail("--speed takes max or a whole number from 1 to " +
                     std::to_string(MaxDriveSpeed));
            else
                line.speed = times;
        } else if (name == "--picture") {
            line.pictureFile = takeValue();
            if (line.pictureFile.empty())
                fail("--picture needs a file name");
        } else if (name == "--map") {
            line.mapMode = true;
        } else if (name == "--retries") {
            const std::string text = takeValue();
            int retries = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), retries);
            if (ec != std::errc() || end != text.data() + text.size() || retries < 0 ||
                retries > MaxRetries)
                fail("--retries takes a whole number from 0 to " + std::to_string(MaxRetries));
            else
                line.retries = retries;
        } else if (name == "--slow-seconds" || name == "--time-limit") {
            // Both options share one parser and one message; the conditional below picks which
            // member receives the value.
            const std::optional<double> seconds = secondsIn(takeValue());
            if (!seconds)
                fail(name + " takes a number of seconds above 0, at most 604800");
            else
                (name == "--time-limit" ? line.timeLimit : line.slowSeconds) = seconds;
        } else if (name == "--list-drives") {
            listDrives = true;
        } else if (name == "--help") {
            help = true;
        } else {
            version = true;
        }
    }

    // Precedence: help beats version, and version beats listing drives. "--list-drives --check D:"
    // still ends in Check mode, where the pair is rejected below.
    if (help)
        line.mode = CommandLine::Mode::Help;
    else if (version)
        line.mode = CommandLine::Mode::Version;
    else if (listDrives && !check)
        line.mode = CommandLine::Mode::ListDrives;
    else
        line.mode = CommandLine::Mode::Check;
    // Parse errors found in the loop stay in line.error for these modes too, since only the
    // check-mode rules are skipped.
    if (line.mode != CommandLine::Mode::Check) {
        // Help and version stand alone, but a bad argument beside them is still bad usage.
        if (line.mode == CommandLine::Mode::ListDrives && given.size() > 1)
            fail("--list-drives takes no other option");
        return line;
    }
    // Checked before the drive rules, so this message wins over "--check needs a drive" when
    // --check was followed directly by --list-drives.
    if (listDrives)
        fail("--list-drives and --check go separately");
    // Reached when options such as "--map" were given without --check, --list-drives, --help or
    // --version.
    if (!check)
        fail("--check is needed with --block-size, --rescue, --report, --format, --checksums, "
             "--speed, --picture, --map, --retries, --slow-seconds and --time-limit");
    else if (line.drives.empty())
        fail("--check needs a drive");
    // Tested through given, because retries left at 0 cannot be told apart from an explicit
    // "--retries 0".
    if (given.count("--retries") != 0 && !line.mapMode)
        fail("--retries goes with --map: without it a file's reading ends at its first failure");
    if (!line.rescueFolder.empty() && line.drives.size() > 1)
        fail("--rescue takes one drive: the rescue folder must be empty when a check begins");
    return line;
}
// The Windows head describes a separate console program and lists neither --speed nor --picture;
// both heads share the option text appended at the end.
std::string usageText()
{
#ifdef _WIN32
    // The console program of its own: the window's program has no console.
    std::string text = R"(Usage: velloran-cli --check DRIVE... [--block-size N] [--rescue DIR]
                                     [--report FILE] [--format tsv|json]
                                     [--checksums FILE|off] [--map [--retries N]]
                                     [--slow-seconds S] [--time-limit S]
       velloran-cli --list-drives | --help | --version

  --check DRIVE...   check each DRIVE in turn: the letter (D:, D or D:\) of an optical drive
                     as --list-drives shows it, or of any other fixed or removable drive
)";
#else
    // The usage head for other platforms includes the window launch line and device, mount point
    // and image forms of DRIVE.
    std::string text = R"(Usage: velloran                       open the window
       velloran --check DRIVE... [--block-size N] [--rescue DIR]
                                     [--report FILE] [--format tsv|json]
                                     [--checksums FILE|off] [--speed N|max]
                                     [--picture FILE.png] [--map [--retries N]]
                                     [--slow-seconds S] [--time-limit S]
       velloran --list-drives | --help | --version

  --check DRIVE...   check each DRIVE in turn, without a window: a drive letter (D: or D)
                     as --list-drives shows it, the mount point of a disc or disc image, a
                     disc's block device (/dev/sr0) or a disc image file (ISO 9660 or UDF)
)";
#endif
    // The shared option descriptions, exit statuses and Ctrl+C behaviour, appended to either head.
    return text + R"(  --block-size N     read N bytes at a time, 1 to 67108864 (default 512)
  --rescue DIR       rescue mode: copy every file that reads without error, with the disc's
                     folders, into DIR, which must hold no file directly inside it but an
                     earlier rescue of the same disc (one drive); DIR gets a SHA256SUMS
  --report FILE      write the report to FILE instead of standard output (- for standard
                     output); with several drives one file each, the letter before the
                     extension (FILE-D.tsv, ...)
  --format tsv|json  the report's format; default: json for a FILE ending in .json, else tsv
  --checksums FILE   verify the files against the checksum list FILE too (its names count
                     from the disc's root), besides the lists the disc carries (md5sum.txt,
                     SHA256SUMS, *.md5, *.sfv, ...); --checksums off: against no list
  --speed N|max      ask the drive to read at N times 1x (CD 1x 153,600 bytes a second, DVD
                     1x 1,385,000), or at its maximum; the drive may read slower or ignore
                     it. A drive or image that cannot take it is told on standard error
                     and the check goes on
  --picture FILE.png save a picture of the run as PNG: the read speed over the bytes read,
                     and the files in reading order coloured read, slow, unreadable or
                     untried; with several drives one file each, as for --report
  --map              map mode: read each file on past its failures, in 2,048-byte sectors
                     around them, and report every range of it that could not be read
  --retries N        map mode: N more passes over the sectors still unreadable (default 0)
  --slow-seconds S   a read taking longer than S seconds is slow (default 1)
  --time-limit S     stop the check after S seconds, as Ctrl+C does; the report is written
  --list-drives      print the optical drives as the window lists them, each with its mount
  --help             print this text
  --version          print the program's name, version and licence

Progress goes to standard error. Ctrl+C stops the check as the abort button does and the report
of what was checked is still written (a second Ctrl+C ends the program at once).
Exit status: 0 every file of the whole disc was listed and read without error and nothing
else went wrong; 1 anything was not read, not listed or not copied, or the check was stopped
(the report's "end" says which); 2 bad usage, a drive that cannot be listed, or a report that
cannot be written.
)";
}

// Built from the ProgramVersion and ProgramReleaseYear constants, so the text changes with them.
std::string versionText()
{
    return "Velloran " + std::string(ProgramVersion) + "\nCopyright (C) " +
           std::string(ProgramReleaseYear) +
           " The Velloran developers\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace velloran
