#include "support/FuseMount.h"

#include "support/Command.h"
#include "support/MountTable.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velloran::test {
namespace {

using namespace std::chrono_literals;

bool hasMount(int id, const std::string& mountPoint)
{
    auto table = readMountTable();
    return std::any_of(table.begin(), table.end(), [&](const MountEntry& e) {
        return e.id == id && e.mountPoint == mountPoint;
    });
}

std::string fusermountProgram()
{
    // Debian's fuse3 links fusermount to fusermount3; either unmounts FUSE 2 and 3 mounts.
    return findProgram("fusermount") ? "fusermount" : "fusermount3";
}

std::string logText(const std::filesystem::path& logFile)
{
    if (logFile.empty())
        return {};
    std::ifstream in(logFile);
    std::ostringstream text;
    text << in.rdbuf();
    return ":\n" + text.str();
}

}  // namespace

FuseMount::FuseMount(const std::vector<std::string>& argv, const std::filesystem::path& mountPoint,
                     const std::filesystem::path& logFile, std::chrono::milliseconds timeout)
    : m_mountPoint(std::filesystem::canonical(mountPoint))
{
    const std::string where = m_mountPoint.string();
    auto before = mountsUnder(m_mountPoint);
    m_process = std::make_unique<ChildProcess>(argv, logFile);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const MountEntry& entry : mountsAddedSince(before)) {
            if (entry.mountPoint == where) {
                m_mountId = entry.id;
                // The mount shows before libfuse installs its signal handlers; a stat is answered
                // only from its loop, after them, so from here on SIGTERM (also from the death of
                // this process) unmounts instead of leaving a dead mount behind.
                struct stat st {};
                ::stat(where.c_str(), &st);
                return;
            }
        }
        if (auto code = m_process->poll()) {
            m_process.reset();
            throw std::runtime_error(describeCommand(argv) + " ended with exit code " +
                                     std::to_string(*code) + " before mounting" + logText(logFile));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_process->signal(SIGTERM);
            m_process->waitFor(2s);
            m_process.reset();
            for (const MountEntry& entry : mountsAddedSince(before))
                if (entry.mountPoint == where)
                    runFusermount(m_mountPoint, true);
            throw std::runtime_error(describeCommand(argv) + " did not mount within " +
                                     std::to_string(timeout.count()) + " ms" + logText(logFile));
        }
        std::this_thread::sleep_for(5ms);
    }
}

FuseMount::~FuseMount() { unmount(); }

bool FuseMount::mounted() const { return m_process && hasMount(m_mountId, m_mountPoint.string()); }

void FuseMount::unmount() noexcept
{
    if (!m_process)
        return;
    try {
        const std::string where = m_mountPoint.string();
        // A file or a mount on top still open keeps it busy for a moment or for good.
        const auto busyDeadline = std::chrono::steady_clock::now() + 1s;
        bool detachedLazily = false;
        while (hasMount(m_mountId, where)) {
            if (runFusermount(m_mountPoint, false))
                break;
            if (std::chrono::steady_clock::now() >= busyDeadline) {
                detachedLazily = runFusermount(m_mountPoint, true);
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        // After a lazy unmount the program serves open files until they close; do not wait for
        // that.
        if (!m_process->waitFor(detachedLazily ? 500ms : 5s)) {
            m_process->signal(SIGTERM);
            if (!m_process->waitFor(2s))
                m_process->signal(SIGKILL);
        }
        if (hasMount(m_mountId, where)) {
            runFusermount(m_mountPoint, true);
            std::fprintf(stderr, "velloran::test: %s needed a second lazy unmount\n",
                         where.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velloran::test: unmounting %s: %s\n", m_mountPoint.c_str(), e.what());
    }
    m_process.reset();
}

bool FuseMount::runFusermount(const std::filesystem::path& mountPoint, bool lazy)
{
    std::vector<std::string> argv{fusermountProgram(), "-u"};
    if (lazy)
        argv.push_back("-z");
    argv.push_back(mountPoint.string());
    return runCommand(argv, 30s).ok();
}

}  // namespace velloran::test
