#pragma once

#include <cstdio>
#include <string>

namespace velloran {

// What the command line needs of the system it runs on, besides the file services.

// Whether `stream` is a terminal (or a console), where a progress line is rewritten in place.
bool isTerminal(std::FILE* stream);

// How many columns a line written to the terminal `stream` may use without wrapping.
int terminalColumns(std::FILE* stream);

// Standard output can be closed by whoever started us; a file opened later would then take its
// place, so this is asked before anything else is opened.
bool streamIsOpen(std::FILE* stream);

// Why the last write to a stream failed, and what a closed one gives, as systemMessage() codes.
int streamFailureCode();
int closedStreamCode();

// From now on the first Ctrl+C (or a request to terminate) only sets interrupted(); a second one
// ends the program at once. Reads and copies in progress are not failed by it.
void catchInterrupt();
bool interrupted();

// A failure code of the platform (errno, GetLastError) as a short text for a line of the user's.
std::string systemMessage(int code);

#ifdef _WIN32
// The console control handler as the console calls it: TRUE (1) when the event was taken.
int __stdcall onConsoleControl(unsigned long event);
#endif

}  // namespace velloran
