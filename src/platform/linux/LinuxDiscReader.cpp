#include "platform/linux/LinuxDiscReader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/FileOps.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran {

LinuxDiscReader::LinuxDiscReader(LinuxFileServices& services) : m_services(services) {}

FolderListing LinuxDiscReader::listFolder(const std::string& folder)
{
    return m_services.listFolder(folder);
}

std::int64_t LinuxDiscReader::fileSize(const std::string& path)
{
    return m_services.fileSize(path);
}

void LinuxDiscReader::open(const std::string& path)
{
    close();
    struct stat st {};
    m_file.reset(openRegular(m_services.linuxPath(path), st));
    // Drop cached pages first: a second check must hit the disc, not memory.
    ::posix_fadvise(m_file.get(), 0, 0, POSIX_FADV_DONTNEED);
}

void LinuxDiscReader::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (m_file.get() < 0)
        fail(EBADF, "no open file", "");
    if (count < 0 || offset < 0)
        fail(EINVAL, "bad read range", "");
    if (!buffer) {
        if (m_scratch.size() < static_cast<std::size_t>(count))
            m_scratch.resize(static_cast<std::size_t>(count));
        buffer = m_scratch.data();
    }
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(m_file.get(), buffer + done, static_cast<std::size_t>(count - done),
                    static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno("read failed", "");
        }
        if (n == 0)
            fail(ENODATA, "file ended before the block", "");
        done += static_cast<std::int32_t>(n);
    }
}

void LinuxDiscReader::close() { m_file.reset(); }

std::optional<std::int64_t> LinuxDiscReader::modifiedTime()
{
    if (m_file.get() < 0)
        fail(EBADF, "no open file", "");
    struct stat st {};
    if (::fstat(m_file.get(), &st) != 0)
        failErrno("cannot query the file", "");
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

}  // namespace velloran
