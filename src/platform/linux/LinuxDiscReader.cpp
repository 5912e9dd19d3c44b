/*
 * Reads a drive path's files by one of two routes: a VolumeDiscReader for drives the services read
 * sector by sector, or a file descriptor on the mounted Linux path. volumeFor() picks the route
 * for each path and keeps a single volume reader, rebuilding it when the disc source or the drive
 * letter changes. open() records its route in m_volumeOpen, and read(), close(), modifiedTime()
 * and openSize() follow that same route until the next open() or close().
 */
#include "platform/linux/LinuxDiscReader.h"

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/FileOps.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran {

LinuxDiscReader::LinuxDiscReader(LinuxFileServices& services) : m_services(services) {}

VolumeDiscReader* LinuxDiscReader::volumeFor(const std::string& path)
{
    const DriveReading reading = m_services.readingOf(path);
    // An empty path gets the default file-system reading, so path[0] below is reached only for a
    // non-empty path.
    if (reading.through == ReadThrough::FileSystem)
        return nullptr;
    // Another disc in the drive, or another drive: its volume is read anew.
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    if (!m_volume || m_volumeSource != reading.source || m_volumeDrive != drive) {
        // The old volume's open file is closed before that reader is replaced. The fresh flag
        // makes the new reader read its volume from the disc rather than take the cached one.
        close();
        m_volume = m_services.volumeReader(path, reading, true);
        m_volumeSource = reading.source;
        m_volumeDrive = drive;
    }
    return m_volume.get();
}

FolderListing LinuxDiscReader::listFolder(const std::string& folder)
{
    if (VolumeDiscReader* volume = volumeFor(folder))
        return volume->listFolder(folder);
    return m_services.listFolder(folder);
}

std::int64_t LinuxDiscReader::fileSize(const std::string& path)
{
    if (VolumeDiscReader* volume = volumeFor(path))
        return volume->fileSize(path);
    return m_services.fileSize(path);
}

void LinuxDiscReader::open(const std::string& path)
{
    // Whatever was open before, a volume file or a descriptor, is released before the new path is
    // opened.
    close();
    if (VolumeDiscReader* volume = volumeFor(path)) {
        volume->open(path);
        m_volumeOpen = true;
        return;
    }
    struct stat st {};
    m_file.reset(openRegular(m_services.linuxPath(path), st));
    // Drop cached pages first: a second check must hit the disc, not memory.
    ::posix_fadvise(m_file.get(), 0, 0, POSIX_FADV_DONTNEED);
}

void LinuxDiscReader::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (m_volumeOpen) {
        m_volume->read(offset, buffer, count);
        return;
    }
    // A negative descriptor means no file is open; this holds for a reader never opened and after
    // close().
    if (m_file.get() < 0)
        fail(EBADF, "no open file", "");
    if (count < 0 || offset < 0)
        fail(EINVAL, "bad read range", "");
    // With no buffer, the bytes are still read from the medium but land in the scratch buffer. For
    // example, a 65536-byte block grows the scratch buffer to 65536 once, and smaller blocks reuse
    // it.
    if (!buffer) {
        if (m_scratch.size() < static_cast<std::size_t>(count))
            m_scratch.resize(static_cast<std::size_t>(count));
        buffer = m_scratch.data();
    }
    std::int32_t done = 0;
    // pread may return fewer bytes than asked, so the loop continues from done. An interrupted
    // call is retried, and a zero return fails with ENODATA. For example, in a 100-byte file, a
    // read at offset 80 of 40 bytes gets 20 bytes and then 0, and fails.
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

void LinuxDiscReader::close()
{
    if (m_volumeOpen)
        m_volume->close();
    // Both routes are cleared, so a later read() without open() fails with EBADF.
    m_volumeOpen = false;
    m_file.reset();
}

std::string LinuxDiscReader::discIdentity()
{
    // Empty until volumeFor() has built a volume reader; once built, that reader keeps answering
    // even after later paths take the file-system route.
    return m_volume ? m_volume->discIdentity() : std::string();
}

struct stat LinuxDiscReader::openStatus() const
{
    if (m_file.get() < 0)
        fail(EBADF, "no open file", "");
    struct stat st {};
    if (::fstat(m_file.get(), &st) != 0)
        failErrno("cannot query the file", "");
    return st;
}

std::optional<std::int64_t> LinuxDiscReader::modifiedTime()
{
    if (m_volumeOpen)
        return m_volume->modifiedTime();
    // Whole seconds only; the nanoseconds of st_mtim are dropped.
    return static_cast<std::int64_t>(openStatus().st_mtim.tv_sec);
}

std::optional<std::int64_t> LinuxDiscReader::openSize()
{
    if (m_volumeOpen)
        return m_volume->openSize();
    return static_cast<std::int64_t>(openStatus().st_size);
}

}  // namespace velloran
