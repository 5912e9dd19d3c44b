#pragma once

#include <cctype>
#include <string>

#include "report/ReportHeader.h"

namespace velloran {

// How the command line's words become the drive-letter paths of the logic on this system.
class CommandLineNames {
public:
    virtual ~CommandLineNames() = default;

    // The root ("D:\") that a --check argument names. Throws std::runtime_error with a message
    // for the user when it names no drive that can be checked.
    virtual std::string rootFor(const std::string& argument) = 0;

    // Where the drive `root` leads now, for a report.
    virtual ReportHeader headerFor(const std::string& root) = 0;

    // A file or folder the user named ("save", "/tmp/save") as a drive path ("C:\tmp\save\"; a
    // folder's ends with its separator). Throws PlatformError when it cannot be one.
    virtual std::string drivePathOf(const std::string& path, bool folder) = 0;
};

// 'D' for "D", "d:", "D:\"; 0 for anything else.
inline char driveLetterNamed(const std::string& argument)
{
    const bool shape = (argument.size() == 1) || (argument.size() == 2 && argument[1] == ':') ||
                       (argument.size() == 3 && argument[1] == ':' && argument[2] == '\\');
    if (!shape || !std::isalpha(static_cast<unsigned char>(argument[0])))
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(argument[0])));
}

}  // namespace velloran
