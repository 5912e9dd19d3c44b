#include "app/ReportSink.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TemporaryName.h"
#include "platform/console/ConsoleSystem.h"

namespace velloran {
namespace {

std::atomic<unsigned long> temporaryCount{0};

bool noUnnamedFiles(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

// How often a pipe is asked again for a reader or for room.
constexpr int PipeWaitMs = 20;

// A pipe opened for writing waits for a reader, and Ctrl+C would only restart the wait: it is
// asked without waiting until a reader comes or Ctrl+C does (EINTR then). It stays non-blocking.
int openPipe(const std::string& path)
{
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO)
            return fd;
        if (interrupted()) {
            errno = EINTR;
            return -1;
        }
        ::poll(nullptr, 0, PipeWaitMs);
    }
}

}  // namespace

ReportSink::ReportSink(ReportSink&& other) noexcept
    : m_shownName(std::move(other.m_shownName)), m_what(std::move(other.m_what)),
      m_stream(other.m_stream), m_fd(other.m_fd), m_folderFd(other.m_folderFd),
      m_name(std::move(other.m_name)), m_temporary(std::move(other.m_temporary)),
      m_unnamed(other.m_unnamed)
{
    other.m_fd = -1;
    other.m_folderFd = -1;
    other.m_temporary.clear();
}

ReportSink::~ReportSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

ReportSink ReportSink::toFile(const std::string& file, std::string_view what)
{
    ReportSink sink;
    sink.m_shownName = file;
    sink.m_what = what;
    std::string path = file;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr),
                                                                 &std::free);
        if (!target)
            sink.fail(errno);
        path = target.get();
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            sink.fail(EISDIR);
        // Renaming onto a device or a pipe would replace it instead of writing into it.
        if (!S_ISREG(st.st_mode)) {
            sink.m_fd = S_ISFIFO(st.st_mode)
                            ? openPipe(path)
                            : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (sink.m_fd < 0)
                sink.fail(errno);
            return sink;
        }
    } else if (errno != ENOENT) {
        sink.fail(errno);
    }

    const std::filesystem::path where(path);
    sink.m_name = where.filename().string();
    if (sink.m_name.empty() || sink.m_name == "." || sink.m_name == "..")
        sink.fail(EISDIR);
    const std::string folder = where.has_parent_path() ? where.parent_path().string() : ".";
    sink.m_folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sink.m_folderFd < 0)
        sink.fail(errno);
    sink.m_fd = ::openat(sink.m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (sink.m_fd >= 0) {
        sink.m_unnamed = true;
        return sink;
    }
    if (!noUnnamedFiles(errno))
        sink.fail(errno);
    // A name of our own, made here and now: an existing file or link of that name is never used.
    for (;;) {
        const std::string name = temporaryName(::getpid(), temporaryCount++);
        sink.m_fd = ::openat(sink.m_folderFd, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (sink.m_fd >= 0) {
            sink.m_temporary = name;
            return sink;
        }
        if (errno != EEXIST)
            sink.fail(errno);
    }
}

void ReportSink::writeAll(std::string_view text)
{
    // A pipe's reader may not read: the first Ctrl+C during the wait gives up. One that came
    // before (the stop of the run) does not: its report is still written.
    const bool stoppedBefore = interrupted();
    while (!text.empty()) {
        const ssize_t written = ::write(m_fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            if (!stoppedBefore && interrupted())
                fail(EINTR);
            pollfd room{m_fd, POLLOUT, 0};
            ::poll(&room, 1, PipeWaitMs);
            continue;
        }
        if (written < 0)
            fail(errno);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReportSink::putInPlace()
{
    // The unnamed file gets a name of ours first: a link onto an existing name would fail.
    while (m_unnamed && m_temporary.empty()) {
        const std::string name = temporaryName(::getpid(), temporaryCount++);
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            m_temporary = name;
        else if (errno != EEXIST)
            fail(errno);
    }
    if (::close(std::exchange(m_fd, -1)) != 0)
        fail(errno);
    if (::renameat(m_folderFd, m_temporary.c_str(), m_folderFd, m_name.c_str()) != 0)
        fail(errno);
    m_temporary.clear();
}

void ReportSink::writeFile(std::string_view text)
{
    writeAll(text);
    if (m_folderFd < 0) {
        if (::close(std::exchange(m_fd, -1)) != 0)
            fail(errno);
        return;
    }
    // A full disk may only say so when the data goes out: before the report gets its name.
    if (::fsync(m_fd) != 0)
        fail(errno);
    putInPlace();
}

}  // namespace velloran
