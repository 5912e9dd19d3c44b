#include "platform/linux/FileOps.h"

#include <fcntl.h>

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

}  // namespace velloran
