/*
 * Opens and reads regular files without following links, throwing PlatformError for anything else.
 * openRegular checks the path with lstat before opening and the descriptor with fstat after.
 * readRegularChunks checks the descriptor again, enforces a size limit and feeds a callback pieces
 * of at most 1 MiB, which readRegularContent collects into a string.
 */
#include "platform/linux/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/EntryKind.h"
#include "platform/linux/Fd.h"

namespace velloran {

std::string withoutTrailingSlash(std::string path)
{
    // "/a//" becomes "/a", and "/" stays "/".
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
    // O_NONBLOCK stops the open from waiting should something other than a regular file take the
    // path's place after lstat.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        failErrno("cannot open", path);
    if (::fstat(fd.get(), &st) != 0)
        failErrno("cannot query", path);
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", path);
    // Ownership passes to the caller; on any earlier throw the Fd closes the descriptor.
    return fd.release();
}

std::string readRegularContent(int fd, std::size_t limit)
{
    std::string content;
    readRegularChunks(fd, limit,
                      [&](const char* data, std::size_t size) { content.append(data, size); });
    return content;
}

void readRegularChunks(int fd, std::size_t limit,
                       const std::function<void(const char*, std::size_t)>& take)
{
    struct stat st {};
    // Messages carry no path, since only the descriptor is known here.
    if (::fstat(fd, &st) != 0)
        failErrno("cannot query", "");
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", "");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        fail(EFBIG, "the file is too large", "");
    // Up to the size it had: a file that grows meanwhile stays within the limit.
    const auto size = static_cast<std::size_t>(st.st_size);
    // The buffer is the file size capped at 1 MiB; an empty file gets an empty buffer and the loop
    // never runs.
    std::vector<char> chunk(std::min<std::size_t>(size, std::size_t{1} << 20));
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failErrno("read failed", "");
        // A file that shrank ends early, handing over less than its stat size.
        if (got == 0)
            break;
        take(chunk.data(), static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace velloran
