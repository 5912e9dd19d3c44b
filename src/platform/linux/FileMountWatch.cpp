/*
 * Reports whether the watched table file changed since the last call by draining a non-blocking
 * inotify queue on its folder and looking for events that name the file. The first call answers
 * true, and a failed setup leaves m_fd at -1, so every call then answers true.
 */
#include "platform/linux/FileMountWatch.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace velloran {

FileMountWatch::FileMountWatch(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // Keeps the trailing slash: "/tmp/t/mi" watches "/tmp/t/" for the name "mi", and a bare name
    // watches ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(),
                                         IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                             IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileMountWatch::~FileMountWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileMountWatch::changed()
{
    bool any = std::exchange(m_first, false);
    if (m_fd < 0)
        return true;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN means the queue is empty; any other error answers true so that a change is not
        // missed.
        if (got < 0)
            return any || errno != EAGAIN;
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            // Copied out rather than cast, so reading the header does not depend on the alignment
            // of its offset; the name follows it.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            // The queue overflowed: anything may have happened.
            if ((event.mask & IN_Q_OVERFLOW) != 0 || (event.len > 0 && m_name == std::string(name)))
                any = true;
            // Each record is the fixed header plus len bytes of NUL-padded name.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace velloran
