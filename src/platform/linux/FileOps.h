#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/PlatformError.h"

// What the Linux services, their disc readers and their rescue targets share.
namespace velloran {

[[noreturn]] inline void fail(int code, std::string_view what, std::string_view path)
{
    throw PlatformError(code, std::string(what) + ": " + std::string(path));
}

// Takes errno before anything else can change it.
[[noreturn]] inline void failErrno(std::string_view what, std::string_view path)
{
    const int code = errno;
    fail(code, what, path);
}

// O_NOFOLLOW is only honoured without a trailing "/": "link/" always resolves the link.
std::string withoutTrailingSlash(std::string path);

// Opens the regular file at the Linux path `path` for reading, never following a link, and
// describes it in `st`. Returns the new file descriptor; throws for anything but a regular file.
int openRegular(const std::string& path, struct stat& st);

// The whole content of the open file `fd`, which must be a regular file of at most `limit` bytes
// (EFBIG past it).
std::string readRegularContent(int fd, std::size_t limit);
// The same, handed to `take` a piece at a time as it is read.
void readRegularChunks(int fd, std::size_t limit,
                       const std::function<void(const char*, std::size_t)>& take);

}  // namespace velloran
