#include "app/CommandLine.h"

#include <charconv>

#include "model/Settings.h"

namespace velloran {
namespace {

bool isOption(const std::string& argument) { return argument.rfind("--", 0) == 0; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    static const std::vector<std::string> Known = {"--check",  "--block-size", "--rescue",
                                                   "--report", "--format",     "--list-drives",
                                                   "--help",   "--version"};
    CommandLine line;
    bool ours = false;
    for (const std::string& argument : arguments)
        for (const std::string& known : Known)
            if (argument == known || argument.rfind(known + "=", 0) == 0)
                ours = true;
    if (!ours)
        return line;

    auto fail = [&line](std::string message) {
        if (line.error.empty())
            line.error = std::move(message);
    };
    bool check = false;
    bool listDrives = false;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('=');
            isOption(name) && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        auto takeValue = [&]() -> std::string {
            if (value)
                return *value;
            if (i + 1 < arguments.size() && !isOption(arguments[i + 1]))
                return arguments[++i];
            fail(name + " needs a value");
            return {};
        };
        if (name == "--check") {
            check = true;
            if (value)
                line.drives.push_back(*value);
            while (i + 1 < arguments.size() && !isOption(arguments[i + 1]))
                line.drives.push_back(arguments[++i]);
        } else if (name == "--block-size") {
            const std::string text = takeValue();
            long long size = 0;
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
            line.reportFile = takeValue();
            if (line.reportFile.empty())
                fail("--report needs a file name");
        } else if (name == "--format") {
            const std::string text = takeValue();
            line.format = reportFormatNamed(text);
            if (!line.format)
                fail("--format is tsv or json, not " + text);
        } else if (name == "--list-drives" && !value) {
            listDrives = true;
        } else if (name == "--help" && !value) {
            help = true;
        } else if (name == "--version" && !value) {
            version = true;
        } else {
            fail("unknown argument " + arguments[i]);
        }
    }

    if (help)
        line.mode = CommandLine::Mode::Help;
    else if (version)
        line.mode = CommandLine::Mode::Version;
    else if (listDrives && !check)
        line.mode = CommandLine::Mode::ListDrives;
    else
        line.mode = CommandLine::Mode::Check;
    if (line.mode != CommandLine::Mode::Check)
        return line;
    if (listDrives)
        fail("--list-drives and --check go separately");
    if (!check)
        fail("--check is needed with --block-size, --rescue, --report and --format");
    else if (line.drives.empty())
        fail("--check needs a drive");
    if (!line.rescueFolder.empty() && line.drives.size() > 1)
        fail("--rescue takes one drive: the rescue folder must be empty when a check begins");
    return line;
}

std::string usageText()
{
    return R"(Usage: velloran                       open the window
       velloran --check DRIVE... [--block-size N] [--rescue DIR]
                                     [--report FILE] [--format tsv|json]
       velloran --list-drives | --help | --version

  --check DRIVE...   check each DRIVE in turn, without a window: a drive letter (D: or D)
                     as --list-drives shows it, or the mount point of a disc or disc image
  --block-size N     read N bytes at a time, 1 to 67108864 (default 512)
  --rescue DIR       rescue mode: copy every file that reads without error, with the disc's
                     folders, into DIR, which must hold no file directly inside it (one drive)
  --report FILE      write the report to FILE instead of standard output; with several
                     drives one file each, the letter before the extension (FILE-D.tsv, ...)
  --format tsv|json  the report's format; default: json for a FILE ending in .json, else tsv
  --list-drives      print the optical drives as the window lists them, each with its mount
  --help             print this text
  --version          print the program's name and version

Progress goes to standard error. Ctrl+C stops the check as the abort button does and the report
of what was checked is still written (a second Ctrl+C ends the program at once).
Exit status: 0 every file read without error; 1 a file or folder failed, or the check was
stopped; 2 bad usage, or a drive that cannot be listed.
)";
}

}  // namespace velloran
