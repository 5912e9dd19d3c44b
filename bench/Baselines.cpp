/*
 * Provides the floor that the program's own listing and reading are measured against. bareWalk
 * lists a tree breadth-first using only opendir, readdir and fstatat. bareRead reads a list of
 * paths block by block with pread, after asking the kernel to drop their cached pages. Any failing
 * system call throws a std::system_error carrying errno and the path, and the descriptor opened in
 * that step is closed first. bareWalk's list of files has the shape bareRead takes.
 */
#include "Baselines.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Interrupt.h"

namespace velloran::bench {

namespace {

// The message is `what`, a space, then the path, e.g. "cannot list /mnt/x"; callers pass errno
// copied before any call that could change it.
[[noreturn]] void fail(int code, const std::string& what, const std::string& path)
{
    throw std::system_error(code, std::generic_category(), what + " " + path);
}

bool isDotOrDotDot(const char* name)
{
    // True only for "." and ".."; names that merely start with dots, such as ".hidden" or "...",
    // are kept.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

WalkResult bareWalk(const std::string& root)
{
    WalkResult result;
    // A FIFO queue gives breadth-first order; the root itself is listed but never counted in
    // folders.
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
        // Moved out before pop_front, which destroys the front element.
        const std::string folder = std::move(queue.front());
        queue.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            fail(errno, "cannot list", folder);
        // Entries are queried relative to the open directory's descriptor, so no full path is
        // built just for fstatat.
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (isDotOrDotDot(entry->d_name))
                continue;
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW describes a link itself, so a link is neither a regular file nor
            // a folder here; links, devices and sockets fall through both branches and are
            // skipped.
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // errno is saved before the string building and closedir, either of which may
                // overwrite it.
                const int code = errno;
                const std::string path = folder + "/" + entry->d_name;
                ::closedir(dir);
                fail(code, "cannot query", path);
            }
            if (S_ISREG(st.st_mode)) {
                result.files.push_back(folder + "/" + entry->d_name);
                result.bytes += st.st_size;
            } else if (S_ISDIR(st.st_mode)) {
                queue.push_back(folder + "/" + entry->d_name);
                // Counts subfolders found, root excluded: a root holding 3 folders with 2 each
                // gives 9.
                result.folders += 1;
            }
        }
        ::closedir(dir);
    }
    return result;
}

std::int64_t bareRead(const std::vector<std::string>& files, std::int32_t blockSize)
{
    std::vector<char> buffer(static_cast<std::size_t>(blockSize));
    std::int64_t total = 0;
    for (const std::string& path : files) {
        throwIfInterrupted();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            fail(errno, "cannot open", path);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fail(EINVAL, "not a regular file", path);
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        for (off_t offset = 0; offset < st.st_size; offset += blockSize) {
            const auto want =
                static_cast<std::size_t>(std::min<off_t>(blockSize, st.st_size - offset));
            const ssize_t n = ::pread(fd, buffer.data(), want, offset);
            if (n != static_cast<ssize_t>(want)) {
                const int code = n < 0 ? errno : EIO;
                ::close(fd);
                fail(code, "cannot read", path);
            }
            total += n;
        }
        ::close(fd);
    }
    return total;
}

}  // namespace velloran::bench
