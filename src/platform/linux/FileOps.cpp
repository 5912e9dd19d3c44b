#include "platform/linux/FileOps.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/EntryKind.h"
#include "platform/linux/Fd.h"

namespace velloran {

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The lstat first keeps devices and FIFOs from ever being opened (opening one can block or have
// side effects); fstat then closes the race.
int openRegular(const std::string& path, struct stat& st)
{
    if (::lstat(path.c_str(), &st) != 0)
        failErrno("cannot query", path);
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", path);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        failErrno("cannot open", path);
    if (::fstat(fd.get(), &st) != 0)
        failErrno("cannot query", path);
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", path);
    return fd.release();
}

std::string readRegularContent(int fd, std::size_t limit)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failErrno("cannot query", "");
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", "");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        fail(EFBIG, "the file is too large", "");
    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failErrno("read failed", "");
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return content;
}

}  // namespace velloran
