/*
 * Runs short external commands to completion and finds programs on PATH. runCommand spawns with
 * posix_spawnp, sending standard output and error into one pipe, reads it until end of file or a
 * deadline, then reaps the child. A program that cannot be started yields exit code 127 in the
 * result rather than an exception.
 */
#include "support/Command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace velloran::test {
namespace {

// Example: exit(3) gives 3, SIGKILL gives 137, and any other status gives -1.
int statusToExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    CommandResult result;
    // An empty argv is reported as 127 instead of spawning with a null program.
    if (argv.empty()) {
        result.exitCode = 127;
        result.output = "empty command";
        return result;
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other children; the dup2 actions give this child its own
    // copies on descriptors 1 and 2.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.exitCode = 127;
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        result.exitCode = 127;
        result.output = argv[0] + ": " + std::strerror(spawnError);
        return result;
    }

    // The loop stops on end of file, a read error, a poll error other than EINTR, or the deadline.
    // Each poll waits at most 1000 ms or the time left, whichever is smaller.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Example: a zero timeout reads nothing and kills the child at once.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        // A poll timeout or EINTR loops back to recompute the time left.
        if (ready <= 0)
            continue;
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The child is killed only on timeout, so waitpid below then reports 128 + 9 = 137.
    if (timedOut) {
        ::kill(pid, SIGKILL);
        result.output += "\n[killed after " + std::to_string(timeout.count()) + " ms]";
    }

    int status = 0;
    // Blocks until the child ends, retrying on EINTR.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = statusToExitCode(status);
    return result;
}

std::optional<std::filesystem::path> findProgram(std::string_view name)
{
    // A name containing '/' is checked as given, relative to the current folder, without any PATH
    // search.
    if (name.find('/') != std::string_view::npos) {
        if (::access(std::string(name).c_str(), X_OK) == 0)
            return std::filesystem::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // An empty entry means the current folder: PATH "/bin::" tries /bin, then ., then . again.
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

// Arguments are not quoted, so one holding a space reads like two.
std::string describeCommand(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty())
            text += ' ';
        text += a;
    }
    return text;
}

}  // namespace velloran::test
