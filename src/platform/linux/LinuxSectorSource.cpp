#include "platform/linux/LinuxSectorSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/FileOps.h"

namespace velloran {

namespace {

// Whole sectors only: what a read can ask for and what the source's size counts.
std::int64_t wholeSectors(std::uint64_t bytes)
{
    return static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(DiscSectorSize));
}

}  // namespace

LinuxSectorSource::LinuxSectorSource(const std::string& path) : m_path(path)
{
    // O_NONBLOCK: an optical drive opens without waiting for its tray, and a FIFO never blocks
    // the open before it is refused.
    m_fd.reset(::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NONBLOCK));
    if (m_fd.get() < 0 && errno == EINVAL) {
        // A file system without direct I/O; only an image may be read without it.
        m_fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        m_direct = false;
    }
    if (m_fd.get() < 0)
        failErrno("cannot open the disc", path);
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0)
        failErrno("cannot query the disc", path);
    m_device = S_ISBLK(st.st_mode);
    if (!m_device && !S_ISREG(st.st_mode))
        fail(EINVAL, "neither a block device nor a disc image", path);
    if (m_device && !m_direct)
        fail(EINVAL, "the device refuses direct reads", path);
    // Reads wait for the medium; O_DIRECT stays.
    const int flags = ::fcntl(m_fd.get(), F_GETFL);
    if (flags == -1 || ::fcntl(m_fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        failErrno("cannot set up the disc for reading", path);

    if (m_device) {
        std::uint64_t bytes = 0;
        if (::ioctl(m_fd.get(), BLKGETSIZE64, &bytes) != 0)
            failErrno("cannot query the disc's size", path);
        m_sectors = wholeSectors(bytes);
    } else {
        m_sectors = wholeSectors(static_cast<std::uint64_t>(st.st_size));
    }

    std::size_t offsetAlignment = 0;
    struct statx sx {};
    if (::statx(m_fd.get(), "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 &&
        (sx.stx_mask & STATX_DIOALIGN) != 0 && sx.stx_dio_mem_align != 0) {
        m_alignment = std::max<std::size_t>(sx.stx_dio_mem_align, 1);
        offsetAlignment = sx.stx_dio_offset_align;
    } else if (m_device) {
        int logical = 0;
        if (::ioctl(m_fd.get(), BLKSSZGET, &logical) == 0 && logical > 0) {
            m_alignment = static_cast<std::size_t>(logical);
            offsetAlignment = static_cast<std::size_t>(logical);
        }
    }
    // A device of larger sectors cannot read one 2,048-byte sector alone.
    if (m_direct && offsetAlignment > static_cast<std::size_t>(DiscSectorSize))
        fail(EINVAL, "the device's sectors are larger than a disc's", path);
    if (!m_direct)
        ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

void LinuxSectorSource::readSectors(std::int64_t first, std::int32_t count, char* buffer)
{
    if (first < 0 || count < 0 || first > m_sectors - count)
        fail(ENXIO, "sectors past the end of the disc", m_path);
    if (count == 0)
        return;
    const auto bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(DiscSectorSize);
    if (!m_direct || reinterpret_cast<std::uintptr_t>(buffer) % m_alignment == 0) {
        readInto(first, count, buffer);
        return;
    }
    char* bounce = m_bounce.reserve(bytes, m_alignment);
    readInto(first, count, bounce);
    std::memcpy(buffer, bounce, bytes);
}

void LinuxSectorSource::readInto(std::int64_t first, std::int32_t count, char* buffer)
{
    const auto bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(DiscSectorSize);
    const auto offset = static_cast<off_t>(first * DiscSectorSize);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pread(m_fd.get(), buffer + done, bytes - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno("cannot read the disc", m_path);
        }
        // The image or the medium ended under the read.
        if (n == 0)
            fail(ENODATA, "the disc ended before the sectors", m_path);
        done += static_cast<std::size_t>(n);
    }
}

std::int64_t LinuxSectorSource::newestSessionStart(int fd)
{
    cdrom_multisession session{};
    session.addr_format = CDROM_LBA;
    // A loop device, a hard disk or an image answers ENOTTY: one session, from sector 0.
    if (::ioctl(fd, CDROMMULTISESSION, &session) != 0 || !session.xa_flag)
        return 0;
    return session.addr.lba;
}

}  // namespace velloran
