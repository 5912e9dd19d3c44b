// The command-line check as a Windows console program of its own: the window's program has no
// console, and this one needs no Qt, so it runs from a folder that holds nothing else.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleCheck.h"
#include "app/WindowsCommandLineDrives.h"
#include "platform/windows/DriveSource.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsDriveSpeed.h"
#include "platform/windows/WindowsFileServices.h"

namespace {

// The arguments as UTF-8, whatever the system's code page: main()'s would lose any name outside it.
std::vector<std::string> arguments()
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int i = 1; wide != nullptr && i < count; ++i)
        texts.push_back(velloran::toUtf8(wide[i]));
    ::LocalFree(static_cast<void*>(wide));
    return texts;
}

// The console shows the UTF-8 we write, Japanese included, and gets its own code page back.
class Utf8Console {
public:
    Utf8Console() : m_before(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console() { ::SetConsoleOutputCP(m_before); }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT m_before;
};

}  // namespace

int main()
{
    using velloran::CommandLine;
    const Utf8Console console;
    const CommandLine line = velloran::parseCommandLine(arguments());
    if (line.mode == CommandLine::Mode::Window && line.error.empty()) {
        std::fprintf(stderr, "velloran: nothing to do; this program has no window\n\n%s",
                     velloran::usageText().c_str());
        return 2;
    }
    // Lines end with "\n" alone, on standard output as in a file: a report's as the Linux one's.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    if (const std::optional<int> status = velloran::ConsoleCheck::answerWithoutDrives(line))
        return *status;

    velloran::SystemDriveSource machine;
    velloran::WindowsCommandLineDrives drives(machine);
    // The one place where the file services of the command line are chosen.
    velloran::WindowsFileServices files(drives);
    velloran::ConsoleCheck check(files, drives, stderr, stdout);
    velloran::WindowsDriveSpeed speed;
    check.setDriveSpeed(&speed);
    return line.mode == CommandLine::Mode::ListDrives ? check.listDrives() : check.check(line);
}
