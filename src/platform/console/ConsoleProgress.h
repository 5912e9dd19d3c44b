#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace velloran {

// The progress line on standard error: the captions of the run's three labels side by side, and
// the speed.
// On a terminal the line is rewritten in place at most every 100 ms; otherwise a plain line is
// written at most once a second, so a log stays short. The run's thread and the thread that
// watches it both write to it.
class ConsoleProgress {
public:
    ConsoleProgress(std::FILE* stream, bool terminal);

    // Part 0: files, 1: bytes, 2: the current file, 3: the speed.
    void setPart(std::size_t part, const std::string& text);
    // A line of its own (a message); the progress line is cleared first and drawn again later.
    void printLine(const std::string& text);
    // Ends the progress line so that whatever follows starts on a fresh line.
    void finish();

private:
    void draw(bool force);
    std::string line() const;

    using Clock = std::chrono::steady_clock;
    std::mutex m_mutex;
    std::FILE* m_stream;
    bool m_terminal;
    std::array<std::string, 4> m_parts;
    bool m_changed = false;
    bool m_onLine = false;
    Clock::time_point m_lastDraw{};
};

}  // namespace velloran
