#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velloran::test {

// A program left running in the background, such as a FUSE file system in the foreground mode.
// It receives SIGTERM when the process that started it dies, so a crashed test leaves no
// daemon (and, for libfuse programs, no mount) behind.
class ChildProcess {
public:
    // Starts argv (argv[0] searched in PATH); throws std::runtime_error when it cannot be started.
    // Standard output and error go to `outputFile`, or are shared with ours when it is empty.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::filesystem::path& outputFile = {});
    // Kills and reaps the program if it is still running.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The exit code (128 + signal when killed) once the program has ended, else nothing.
    std::optional<int> poll();
    // Waits up to the timeout for the program to end.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    void signal(int signalNumber);

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

}  // namespace velloran::test
