#include <windows.h>

#include <io.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "platform/console/ConsoleSystem.h"

// Windows 10's console; older MinGW headers name it only for that version.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace velloran {
namespace {

std::atomic<bool> interruptSeen{false};

HANDLE handleOf(std::FILE* stream)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

bool isTerminal(std::FILE* stream)
{
    // _isatty() also says yes for NUL. The line is rewritten with the terminal's escapes, which
    // a console takes once asked to.
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0 &&
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(handleOf(stream), &info) != 0) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 1)
            return columns - 1;
    }
    return 79;
}

bool streamIsOpen(std::FILE* stream)
{
    const HANDLE handle = handleOf(stream);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

// The C library keeps the system's own code of a failed write beside errno.
int streamFailureCode()
{
    return _doserrno != 0 ? static_cast<int>(_doserrno) : static_cast<int>(ERROR_WRITE_FAULT);
}

int closedStreamCode() { return ERROR_INVALID_HANDLE; }

int __stdcall onConsoleControl(unsigned long event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // The second one goes on to the system's handler, which ends the program at once.
    return interruptSeen.exchange(true) ? FALSE : TRUE;
}

void catchInterrupt() { ::SetConsoleCtrlHandler(onConsoleControl, TRUE); }

bool interrupted() { return interruptSeen.load(); }

std::string systemMessage(int code)
{
    // English as the rest of the line where the system has it, else the system's language.
    char* text = nullptr;
    DWORD length = 0;
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
        length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), language,
                                  reinterpret_cast<char*>(&text), 0, nullptr);
        if (length > 0)
            break;
    }
    std::string message = length > 0 ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty())
        message = "error " + std::to_string(code);
    return message;
}

}  // namespace velloran
