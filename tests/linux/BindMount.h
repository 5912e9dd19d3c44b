#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velloran::test {

// `source` bind-mounted at `target` in a mount namespace of its own, held by a child process: the
// machine's mounts stay as they were, and the namespace goes with the child. The test reaches it
// through root(), the child's view of "/". Needs CAP_SYS_ADMIN; without it, unavailable() says
// why.
class BindMount {
public:
    BindMount(const std::filesystem::path& source, const std::filesystem::path& target)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            m_unavailable = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            // Only system calls from here on: the parent may have other threads.
            int step = 0;
            if (::unshare(CLONE_NEWNS) != 0)
                step = 1;
            else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                step = 2;
            else if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                step = 3;
            const int report[2] = {step, errno};
            if (::write(ready[1], report, sizeof report) != sizeof report || step != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        int report[2] = {-1, 0};
        const ssize_t got = m_child > 0 ? ::read(ready[0], report, sizeof report) : -1;
        ::close(ready[0]);
        if (got != sizeof report || report[0] != 0) {
            static const char* const steps[] = {"", "unshare(CLONE_NEWNS)", "making / private",
                                                "mount --bind"};
            m_unavailable = "a bind mount needs root and mount namespaces: " +
                            std::string(report[0] > 0 ? steps[report[0]] : "fork") + " failed (" +
                            std::strerror(report[1]) + ")";
        }
    }
    ~BindMount()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    std::optional<std::string> unavailable() const { return m_unavailable; }
    // "/proc/<child>/root": paths beneath it resolve in the child's namespace.
    std::filesystem::path root() const { return "/proc/" + std::to_string(m_child) + "/root"; }

private:
    pid_t m_child = -1;
    std::optional<std::string> m_unavailable;
};

}  // namespace velloran::test
