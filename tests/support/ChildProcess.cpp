/*
 * Starts a program as a background child with fork and execv, and reaps it later. A failed exec is
 * reported back to the constructor through a close-on-exec pipe, so the constructor either returns
 * with a running child or throws. poll is the only non-blocking waitpid caller and caches the exit
 * code. waitFor and signal build on poll, and the destructor kills and reaps a child that poll
 * still sees running.
 */
#include "support/ChildProcess.h"

#include "support/Command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace velloran::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& outputFile)
{
    if (argv.empty())
        throw std::runtime_error("ChildProcess: empty command");
    // execv does no PATH search, so argv[0] is resolved here in the parent.
    auto program = findProgram(argv[0]);
    if (!program)
        throw std::runtime_error(argv[0] + ": not found in PATH");

    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed.
    std::string programPath = program->string();
    // These are pointers into argv's strings, which stay alive until exec replaces the child's
    // copy of memory.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = outputFile.empty()
                     ? -1
                     : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Reports a failed exec: it stays empty and closes when exec succeeds.
    int errorPipe[2];
    // If opening /dev/null, the output file or the pipe fails, the constructor throws before fork,
    // closing only the descriptors that were actually opened.
    if (devNull < 0 || (!outputFile.empty() && output < 0) || ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        int err = errno;
        if (devNull >= 0)
            ::close(devNull);
        if (output >= 0)
            ::close(output);
        throw std::runtime_error(std::string("ChildProcess: ") + std::strerror(err));
    }
    const pid_t parent = ::getpid();

    m_pid = ::fork();
    // The child asks for SIGTERM when its parent dies. The getppid check covers a parent that died
    // before prctl took effect: the child has then been reparented and exits instead.
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(devNull, 0);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        ::execv(programPath.c_str(), args.data());
        // This is reached only when execv fails; errno goes through the pipe so the constructor
        // can throw with it.
        int err = errno;
        ssize_t ignored = ::write(errorPipe[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    // errno is saved before the close calls can overwrite it.
    int forkError = errno;
    ::close(devNull);
    if (output >= 0)
        ::close(output);
    ::close(errorPipe[1]);
    if (m_pid < 0) {
        ::close(errorPipe[0]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(forkError));
    }
    // read returns 0 when exec succeeds, because close-on-exec closes the child's write end. It
    // returns the errno (n > 0) when exec fails. The parent's own write end was closed above, or
    // read would never see end of file.
    int execError = 0;
    ssize_t n;
    while ((n = ::read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(errorPipe[0]);
    if (n > 0) {
        // The child has already called _exit(127); waiting here reaps it so no zombie is left.
        waitFor(std::chrono::seconds(5));
        m_pid = -1;
        throw std::runtime_error(programPath + ": " + std::strerror(execError));
    }
}

ChildProcess::~ChildProcess()
{
    // poll reaps a child that already ended, so only a running one is killed. It is then waited
    // for with blocking waitpid, retried on EINTR.
    if (m_pid > 0 && !poll()) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::optional<int> ChildProcess::poll()
{
    // After a code is cached, waitpid is not called again, since a reaped pid may be reused by
    // another process.
    if (m_exitCode || m_pid <= 0)
        return m_exitCode;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    // Example: a child killed by SIGKILL (9) gives 137. Any other reported status leaves the code
    // empty.
    if (r == m_pid) {
        if (WIFEXITED(status))
            m_exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            m_exitCode = 128 + WTERMSIG(status);
    } else if (r < 0 && errno == ECHILD) {
        // ECHILD means the child was reaped elsewhere; -1 marks it ended with an unknown code.
        m_exitCode = -1;
    }
    return m_exitCode;
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checks every 5 ms; a zero timeout still polls once.
    while (!poll()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_exitCode;
}

void ChildProcess::signal(int signalNumber)
{
    // Only a child still running is signalled, so a reaped pid never receives it.
    if (m_pid > 0 && !poll())
        ::kill(m_pid, signalNumber);
}

}  // namespace velloran::test
