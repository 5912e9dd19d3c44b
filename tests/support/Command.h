#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::test {

struct CommandResult {
    // The exit status; 128 + signal when killed; 127 when the program could not be started.
    int exitCode = -1;
    // Standard output and standard error, interleaved as written.
    std::string output;

    bool ok() const { return exitCode == 0; }
};

// Runs argv (argv[0] searched in PATH) without a shell, standard input from /dev/null,
// and waits for it. Past the timeout the program is killed.
CommandResult runCommand(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::minutes(5));

// The program's full path in PATH, or nothing.
std::optional<std::filesystem::path> findProgram(std::string_view name);

// The arguments joined by spaces, for messages.
std::string describeCommand(const std::vector<std::string>& argv);

}  // namespace velloran::test
