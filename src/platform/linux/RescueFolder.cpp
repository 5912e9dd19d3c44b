#include "platform/linux/RescueFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/FolderInUse.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryName.h"
#include "platform/linux/EntryKind.h"
#include "platform/linux/Fd.h"
#include "platform/linux/FileOps.h"

namespace velloran {

namespace {

constexpr std::size_t CopyBufferSize = 1 << 20;

[[noreturn]] void fail(int code, std::string_view what)
{
    throw PlatformError(code, std::string("rescue folder: ") + std::string(what));
}

[[noreturn]] void failErrno(std::string_view what)
{
    const int code = errno;
    fail(code, what);
}

// Names come from the disc: never empty, ".", ".." or holding a "/".
void checkName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        fail(EINVAL, "bad name");
}

// Opens the real folder `name` of `dir`. O_NOFOLLOW | O_DIRECTORY answers a link with ENOTDIR;
// it is told apart as ELOOP, as openat2 reports it.
int openRealFolder(int dir, const char* name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int code = errno;
    struct stat st {};
    if (code == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        fail(ELOOP, "a link is in the way");
    fail(code, "cannot open the folder");
}

// The file system lacks the operation or the flag (FAT, some FUSE and network file systems).
bool unsupported(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

bool processEnded(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Which mount `fd` is on: the mount id where the kernel gives it (a bind mount of the same file
// system has the device number of its source), else the device number.
std::uint64_t mountOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID) != 0)
        return sx.stx_mnt_id;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failErrno("cannot query the folder");
    return static_cast<std::uint64_t>(st.st_dev);
}

// A complete O_TMPFILE file is named through /proc (linkat with AT_EMPTY_PATH needs a
// capability); without /proc, copies use named temporaries.
bool canNameUnnamedFiles()
{
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// Readable by all, as a file the user made (the umask does not reach an fchmod).
void setUserPermissions(int out)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(out, 0666 & ~mask) != 0 && errno != EPERM && !unsupported(errno))
        failErrno("cannot set permissions");
}

// Complete or absent: an unnamed file vanishes with its handle, a named one is removed.
void discard(int dir, Fd& out, const std::string& temporary) noexcept
{
    out.reset();
    if (!temporary.empty())
        ::unlinkat(dir, temporary.c_str(), 0);
}

// Refuses a write of `count` bytes at `offset` that does not lie within a file of `size` bytes.
void checkRange(std::int64_t size, std::int64_t offset, std::size_t count)
{
    if (offset < 0 || offset > size || count > static_cast<std::uint64_t>(size - offset))
        fail(EINVAL, "a write past the end of the copy");
}

// The kernel lacks openat2 (before 5.6), or a sandbox refuses it.
std::atomic<bool> g_noOpenat2{false};

}  // namespace

RescueFolder::RescueFolder(Resolution resolution) : m_resolution(resolution) {}

RescueFolder::~RescueFolder() { close(); }

FolderIdentity RescueFolder::identity(const std::string& path)
{
    const Fd fd(openRealFolder(AT_FDCWD, path.c_str()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failErrno("cannot query the folder");
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void RescueFolder::open(const std::string& path, const FolderIdentity& accepted)
{
    close();
    Fd fd(openRealFolder(AT_FDCWD, path.c_str()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failErrno("cannot query the folder");
    if (!(FolderIdentity{static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino)} == accepted))
        fail(ESTALE, "not the accepted folder");
    // One run at a time: the lock goes with the handle, however the process ends. The folder
    // rather than its record, which every update replaces. A file system without locks (some
    // network ones) is written unguarded, as before.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw FolderInUse(EWOULDBLOCK, path);
    m_mount = mountOf(fd.get());
    m_fd = fd.release();
    sweepTemporaries({});
}

void RescueFolder::close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int RescueFolder::openBeneath(const std::vector<std::string>& names, std::size_t count) const
{
    if (m_fd < 0)
        fail(EBADF, "no rescue folder open");
    for (std::size_t i = 0; i < count; ++i)
        checkName(names[i]);
    if (count == 0) {
        const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            failErrno("cannot open the folder");
        return fd;
    }
#ifdef SYS_openat2
    if (m_resolution == Resolution::Beneath && !g_noOpenat2.load(std::memory_order_relaxed)) {
        std::string path;
        for (std::size_t i = 0; i < count; ++i)
            path += (i == 0 ? "" : "/") + names[i];
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve =
            RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
        const long fd = ::syscall(SYS_openat2, m_fd, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != ENOSYS && errno != EPERM)
            failErrno("cannot open the folder");
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
#endif
    return openNameByName(names, count);
}

int RescueFolder::openNameByName(const std::vector<std::string>& names, std::size_t count) const
{
    Fd dir(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        failErrno("cannot open the folder");
    for (std::size_t i = 0; i < count; ++i) {
        dir.reset(openRealFolder(dir.get(), names[i].c_str()));
        // Another file system mounted inside, as openat2 refuses it with RESOLVE_NO_XDEV.
        if (mountOf(dir.get()) != m_mount)
            fail(EXDEV, "another file system is mounted there");
    }
    return dir.release();
}

void RescueFolder::createFolder(const std::vector<std::string>& names)
{
    if (names.empty())
        fail(EEXIST, "the rescue folder exists");
    checkName(names.back());
    const Fd parent(openBeneath(names, names.size() - 1));
    // mkdirat never follows a link in the last place: EEXIST.
    if (::mkdirat(parent.get(), names.back().c_str(), 0777) == 0)
        return;
    const int code = errno;
    // A folder of the disc mirrored by an earlier run may hold what a killed one left; another
    // mount in its place is that folder's failure, as every write into it will be.
    if (code == EEXIST && sweepTemporaries(names) == EXDEV)
        fail(EXDEV, "another file system is mounted there");
    fail(code, "cannot create the folder");
}

void RescueFolder::cancelCopy() noexcept { m_cancel.cancel(); }

void RescueFolder::throwIfCancelled(std::uint64_t copy) const
{
    if (m_cancel.cancelled(copy))
        fail(ECANCELED, "copy cancelled");
}

std::string RescueFolder::nextTemporaryName()
{
    return velloran::temporaryName(static_cast<long>(::getpid()), ++m_temporaryCount);
}

void RescueFolder::writeAll(int out, const char* data, std::size_t size, std::uint64_t copy)
{
    for (std::size_t put = 0; put < size;) {
        throwIfCancelled(copy);
        const ssize_t n = ::write(out, data + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failErrno("write failed");
        put += static_cast<std::size_t>(n);
    }
}

void RescueFolder::writeAt(int out, std::int64_t offset, const char* data, std::size_t size,
                           std::uint64_t copy)
{
    for (std::size_t put = 0; put < size;) {
        throwIfCancelled(copy);
        const ssize_t n = ::pwrite(out, data + put, size - put,
                                   static_cast<off_t>(offset) + static_cast<off_t>(put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failErrno("write failed");
        if (n == 0)
            fail(EIO, "write failed");
        put += static_cast<std::size_t>(n);
    }
}

void RescueFolder::writeContent(const ReadPiece& read, std::int64_t size, int out,
                                std::uint64_t copy, Digest* written)
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(CopyBufferSize);
    char* buffer = m_buffer.get();
    std::int64_t remaining = size;
    while (remaining > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining, CopyBufferSize));
        throwIfCancelled(copy);
        const std::size_t got = read(buffer, want);
        if (got == 0)
            fail(ENODATA, "the file ended early");
        writeAll(out, buffer, got, copy);
        if (written != nullptr)
            written->add(buffer, got);
        remaining -= static_cast<std::int64_t>(got);
    }
}

void RescueFolder::placeNamed(int dir, const std::string& temporary, const std::string& name,
                              bool overwrite)
{
    // A name that appears between the look and the rename is looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                failErrno("cannot query the target");
            if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
                return;
            if (errno == EEXIST)
                continue;
            if (!unsupported(errno))
                failErrno("cannot name the copy");
            // Without RENAME_NOREPLACE: a plain rename, or a link, which never replaces.
            if (overwrite) {
                if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
                    failErrno("cannot name the copy");
                return;
            }
            if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) != 0)
                failErrno("cannot name the copy");
            ::unlinkat(dir, temporary.c_str(), 0);
            return;
        }
        if (!S_ISREG(st.st_mode))
            fail(notRegularCode(st.st_mode), "only a regular file is replaced");
        if (!overwrite)
            fail(EEXIST, "the file exists");
        // The exchange shows what was really replaced: anything but a regular file goes back.
        if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat old {};
            int code = 0;
            if (::fstatat(dir, temporary.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
                code = errno;
            else if (!S_ISREG(old.st_mode))
                code = notRegularCode(old.st_mode);
            if (code != 0) {
                ::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
                fail(code, "only a regular file is replaced");
            }
            ::unlinkat(dir, temporary.c_str(), 0);
            return;
        }
        if (!unsupported(errno))
            failErrno("cannot replace the file");
        if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
            failErrno("cannot replace the file");
        return;
    }
    fail(EEXIST, "the name keeps changing");
}

void RescueFolder::placeUnnamed(int dir, int file, const std::string& name, bool overwrite)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    // Where the name is free the file gets it in one step, with nothing ever named otherwise.
    if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    if (errno != EEXIST)
        failErrno("cannot name the copy");
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "only a regular file is replaced");
    if (!overwrite)
        fail(EEXIST, "the file exists");
    // Replacing takes a hidden name for a moment; a run after a crash just then sweeps it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = nextTemporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            failErrno("cannot name the copy");
        }
        try {
            placeNamed(dir, temporary, name, overwrite);
        } catch (...) {
            ::unlinkat(dir, temporary.c_str(), 0);
            throw;
        }
        return;
    }
    fail(EEXIST, "no free temporary name");
}

Fd RescueFolder::createTemporary(int dir, std::string& temporary)
{
    Fd out;
    temporary.clear();
    if (canNameUnnamedFiles()) {
        out.reset(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        // EISDIR: a kernel that predates O_TMPFILE; the others: a file system without it.
        if (out.get() < 0 && !unsupported(errno) && errno != EISDIR)
            failErrno("cannot create the copy");
    }
    for (int attempt = 0; out.get() < 0 && attempt < 100; ++attempt) {
        temporary = nextTemporaryName();
        out.reset(::openat(dir, temporary.c_str(),
                           O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0 && errno != EEXIST)
            failErrno("cannot create the copy");
    }
    if (out.get() < 0)
        fail(EEXIST, "no free temporary name");
    return out;
}

void RescueFolder::placeComplete(int dir, Fd& out, const std::string& temporary,
                                 const std::string& name, bool overwrite, std::uint64_t copy)
{
    if (::fsync(out.get()) != 0)
        failErrno("cannot flush the copy");
    throwIfCancelled(copy);
    if (temporary.empty()) {
        placeUnnamed(dir, out.get(), name, overwrite);
    } else {
        if (::close(out.release()) != 0)
            failErrno("cannot close the copy");
        placeNamed(dir, temporary, name, overwrite);
    }
    // Best effort: make the new name durable too.
    ::fsync(dir);
}

void RescueFolder::placeNewFile(const std::vector<std::string>& folder, const std::string& name,
                                bool overwrite, std::uint64_t copy,
                                const std::function<void(int)>& fill)
{
    checkName(name);
    const Fd dir(openBeneath(folder, folder.size()));
    std::string temporary;
    Fd out = createTemporary(dir.get(), temporary);
    try {
        fill(out.get());
        placeComplete(dir.get(), out, temporary, name, overwrite, copy);
    } catch (...) {
        discard(dir.get(), out, temporary);
        throw;
    }
}

void RescueFolder::copyFile(int source, const struct stat& sourceStat,
                            const std::vector<std::string>& folder, const std::string& name,
                            bool overwrite, Digest* written)
{
    const std::uint64_t copy = m_cancel.begin();
    placeNewFile(folder, name, overwrite, copy, [&](int out) {
        const auto readSource = [source](char* buffer, std::size_t want) {
            for (;;) {
                const ssize_t got = ::read(source, buffer, want);
                if (got >= 0)
                    return static_cast<std::size_t>(got);
                if (errno != EINTR)
                    failErrno("read failed");
            }
        };
        writeContent(readSource, static_cast<std::int64_t>(sourceStat.st_size), out, copy, written);
        // A file system without Unix permissions (FAT, exFAT) refuses them; the copy stands.
        if (::fchmod(out, (sourceStat.st_mode & 0777) | S_IWUSR) != 0 && errno != EPERM &&
            !unsupported(errno))
            failErrno("cannot set permissions");
        const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        if (::futimens(out, times) != 0)
            failErrno("cannot set times");
    });
}

void RescueFolder::copyFile(const ReadPiece& read, std::int64_t size,
                            std::optional<std::int64_t> modified,
                            const std::vector<std::string>& folder, const std::string& name,
                            bool overwrite, Digest* written)
{
    const std::uint64_t copy = m_cancel.begin();
    placeNewFile(folder, name, overwrite, copy, [&](int out) {
        writeContent(read, size, out, copy, written);
        setUserPermissions(out);
        if (modified) {
            const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modified), 0}};
            if (::futimens(out, times) != 0)
                failErrno("cannot set times");
        }
    });
}

void RescueFolder::writeFile(const std::vector<std::string>& folder, const std::string& name,
                             std::string_view content)
{
    placeNewFile(folder, name, true, CopyCancel::Never, [&](int out) {
        writeAll(out, content.data(), content.size(), CopyCancel::Never);
        setUserPermissions(out);
    });
}

void RescueFolder::appendFile(const std::vector<std::string>& folder, const std::string& name,
                              std::string_view content)
{
    checkName(name);
    const Fd dir(openBeneath(folder, folder.size()));
    Fd out(::openat(dir.get(), name.c_str(),
                    O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (out.get() < 0 && errno == ENOENT) {
        writeFile(folder, name, content);
        return;
    }
    if (out.get() < 0)
        failErrno("cannot open the file");
    struct stat st {};
    requireOwnFile(out.get(), st);
    // One write: a process killed meanwhile leaves the line whole or absent.
    const ssize_t n = ::write(out.get(), content.data(), content.size());
    if (n < 0)
        failErrno("write failed");
    if (static_cast<std::size_t>(n) != content.size())
        fail(EIO, "short write");
}

// A copy written piece by piece: its writes and the end of it after a failure are the same for a
// new copy and a reopened one; how it is finished, and what a failure leaves, are each one's own.
class RescueFolder::PieceCopy : public CopyWriter {
public:
    void write(std::int64_t offset, const char* data, std::size_t count) override
    {
        whileOpen([&] {
            checkRange(m_size, offset, count);
            m_rescue.writeAt(m_out.get(), offset, data, count, m_copy);
        });
    }

    void finish() override
    {
        whileOpen([&] { complete(); });
        m_ended = true;
    }

protected:
    PieceCopy(RescueFolder& rescue, Fd out, std::int64_t size, std::uint64_t copy)
        : m_rescue(rescue), m_out(std::move(out)), m_copy(copy), m_size(size)
    {}
    // Within finish(): puts the copy where it belongs and lets go of its file.
    virtual void complete() = 0;
    // After a failure: what is left of the copy goes.
    virtual void drop() noexcept { m_out.reset(); }

    RescueFolder& m_rescue;
    Fd m_out;
    std::uint64_t m_copy;

private:
    template <class Body> void whileOpen(const Body& body)
    {
        if (m_ended)
            fail(EBADF, "the copy has ended");
        try {
            body();
        } catch (...) {
            m_ended = true;
            drop();
            throw;
        }
    }

    std::int64_t m_size;
    bool m_ended = false;
};

class RescueFolder::NewCopy final : public PieceCopy {
public:
    NewCopy(RescueFolder& rescue, Fd dir, Fd out, std::string temporary, std::string name,
            std::int64_t size, bool overwrite, std::uint64_t copy)
        : PieceCopy(rescue, std::move(out), size, copy), m_dir(std::move(dir)),
          m_temporary(std::move(temporary)), m_name(std::move(name)), m_overwrite(overwrite)
    {}
    ~NewCopy() override { discard(m_dir.get(), m_out, m_temporary); }
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

private:
    void complete() override
    {
        setUserPermissions(m_out.get());
        m_rescue.placeComplete(m_dir.get(), m_out, m_temporary, m_name, m_overwrite, m_copy);
        // Placed: the temporary name, if any, is no longer ours to remove.
        m_temporary.clear();
        m_out.reset();
    }
    void drop() noexcept override
    {
        discard(m_dir.get(), m_out, m_temporary);
        m_temporary.clear();
    }

    Fd m_dir;  // held, so the copy is placed in the folder it was started in
    std::string m_temporary;
    std::string m_name;
    bool m_overwrite;
};

class RescueFolder::ReopenedCopy final : public PieceCopy {
public:
    ReopenedCopy(RescueFolder& rescue, Fd out, std::int64_t size, std::uint64_t copy)
        : PieceCopy(rescue, std::move(out), size, copy)
    {}

private:
    void complete() override
    {
        if (::fsync(m_out.get()) != 0)
            failErrno("cannot flush the copy");
        if (::close(m_out.release()) != 0)
            failErrno("cannot close the copy");
    }
};

std::unique_ptr<CopyWriter> RescueFolder::startCopy(const std::vector<std::string>& folder,
                                                    const std::string& name, std::int64_t size,
                                                    bool overwrite)
{
    checkName(name);
    if (size < 0)
        fail(EINVAL, "a negative size");
    const std::uint64_t copy = m_cancel.begin();
    Fd dir(openBeneath(folder, folder.size()));
    std::string temporary;
    Fd out = createTemporary(dir.get(), temporary);
    // Zeros wherever nothing is written, without writing them. A file system that cannot extend
    // a file so (fusefat) may still let a write at its end do it.
    if (::ftruncate(out.get(), static_cast<off_t>(size)) != 0 &&
        (size == 0 || ::pwrite(out.get(), "", 1, static_cast<off_t>(size - 1)) != 1)) {
        const int code = errno;
        discard(dir.get(), out, temporary);
        fail(code, "cannot size the copy");
    }
    return std::make_unique<NewCopy>(*this, std::move(dir), std::move(out), std::move(temporary),
                                     name, size, overwrite, copy);
}

void RescueFolder::requireOwnFile(int out, struct stat& st) const
{
    if (::fstat(out, &st) != 0)
        failErrno("cannot query the file");
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file");
    // A file bind-mounted there, or one linked from elsewhere, would take writes outside.
    if (mountOf(out) != m_mount)
        fail(EXDEV, "another file system is mounted there");
    if (st.st_nlink != 1)
        fail(EMLINK, "the file has another name");
}

std::unique_ptr<CopyWriter> RescueFolder::reopenCopy(const std::vector<std::string>& folder,
                                                     const std::string& name, std::int64_t size)
{
    checkName(name);
    const std::uint64_t copy = m_cancel.begin();
    const Fd dir(openBeneath(folder, folder.size()));
    // The look first keeps a device or a pipe from ever being opened; the second closes the race.
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        failErrno("cannot query the copy");
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file");
    Fd out(::openat(dir.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (out.get() < 0)
        failErrno("cannot open the copy");
    requireOwnFile(out.get(), st);
    if (st.st_size != size)
        fail(ESTALE, "not the copy that was made");
    return std::make_unique<ReopenedCopy>(*this, std::move(out), size, copy);
}

int RescueFolder::openFileBeneath(const std::vector<std::string>& folder,
                                  const std::string& name) const
{
    checkName(name);
    const Fd dir(openBeneath(folder, folder.size()));
    // O_NONBLOCK: a pipe in its place must not hold the run.
    const int fd =
        ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return -1;
    if (fd < 0)
        failErrno("cannot open the file");
    return fd;
}

std::optional<std::string> RescueFolder::readFile(const std::vector<std::string>& folder,
                                                  const std::string& name, std::size_t limit)
{
    const Fd in(openFileBeneath(folder, name));
    if (in.get() < 0)
        return std::nullopt;
    return readRegularContent(in.get(), limit);
}

std::optional<EntryKind> RescueFolder::entryAt(const std::vector<std::string>& folder,
                                               const std::string& name)
{
    checkName(name);
    const Fd dir(openBeneath(folder, folder.size()));
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        failErrno("cannot query the entry");
    }
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Unknown;
}

void RescueFolder::removeFile(const std::vector<std::string>& folder, const std::string& name)
{
    checkName(name);
    const Fd dir(openBeneath(folder, folder.size()));
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        failErrno("cannot query the file");
    }
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file");
    // unlinkat never follows a link: whatever took the name meanwhile loses only the name.
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        failErrno("cannot remove the file");
}

void RescueFolder::digestFile(const std::vector<std::string>& folder, const std::string& name,
                              Digest& digest)
{
    const std::uint64_t copy = m_cancel.begin();
    const Fd in(openFileBeneath(folder, name));
    if (in.get() < 0)
        fail(ENOENT, "no such file");
    readRegularChunks(in.get(), std::numeric_limits<std::size_t>::max(),
                      [&](const char* data, std::size_t size) {
                          throwIfCancelled(copy);
                          digest.add(data, size);
                      });
}

bool RescueFolder::isLeftover(std::string_view name)
{
    const long pid = temporaryPid(name);
    return pid != 0 && pid != static_cast<long>(::getpid()) && processEnded(pid);
}

int RescueFolder::sweepTemporaries(const std::vector<std::string>& names) noexcept
{
    // Only this one folder: anything deeper may be a user's own folder, not one the run mirrors.
    // It is reached as the writes reach it, so a link or another mount is never entered.
    int fd = -1;
    try {
        fd = openBeneath(names, names.size());
    } catch (const PlatformError& error) {
        return error.code();  // gone, unreadable or not ours to enter: nothing of ours is there
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftover(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
    return 0;
}

}  // namespace velloran
