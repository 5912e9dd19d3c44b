// faultfs SOURCE MOUNTPOINT --plan PLANFILE [fuse options]
// Serves SOURCE read-only and injects the faults listed in PLANFILE (see Plan.h).
#define FUSE_USE_VERSION 31

#include "Pacer.h"
#include "Plan.h"

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using faultfs::CacheMode;
using faultfs::Plan;

// Holds the current plan and reloads it when the file changes. The change is
// detected by stat on every open/read/opendir/readdir rather than SIGHUP:
// libfuse already uses SIGHUP to unmount, and a stat is ordered with the
// caller's next operation while a signal is not.
class PlanFile {
public:
    explicit PlanFile(std::string path) : m_path(std::move(path)) {}

    // Throws on a missing or malformed file; used once at start-up.
    void loadOrThrow()
    {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0)
            throw faultfs::PlanError("cannot stat plan " + m_path + ": " + std::strerror(errno));
        m_plan = std::make_shared<const Plan>(faultfs::parsePlan(readAll()));
        m_stamp = Stamp::of(st);
    }

    std::shared_ptr<const Plan> current()
    {
        std::lock_guard lock(m_mutex);
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0) {
            Stamp stamp = Stamp::of(st);
            if (!(stamp == m_stamp)) {
                // Remember the stamp even when parsing fails, so a bad plan is reported once.
                m_stamp = stamp;
                try {
                    m_plan = std::make_shared<const Plan>(faultfs::parsePlan(readAll()));
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "faultfs: keeping the previous plan: %s\n", e.what());
                }
            }
        }
        return m_plan;
    }

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        timespec ctime{};

        static Stamp of(const struct stat& st)
        {
            return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        }
        bool operator==(const Stamp& o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size &&
                   mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
                   ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
        }
    };

    std::string readAll() const
    {
        std::ifstream in(m_path, std::ios::binary);
        if (!in)
            throw faultfs::PlanError("cannot read plan " + m_path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::mutex m_mutex;
    std::string m_path;
    Stamp m_stamp;
    std::shared_ptr<const Plan> m_plan = std::make_shared<const Plan>();
};

// One pacer for all files, as they share one drive; libfuse reads on several threads.
class SharedPacer {
public:
    std::chrono::nanoseconds admit(std::chrono::nanoseconds now, std::uint64_t bytes,
                                   std::uint64_t rate)
    {
        std::lock_guard lock(m_mutex);
        return m_pacer.admit(now, bytes, rate);
    }

private:
    std::mutex m_mutex;
    faultfs::Pacer m_pacer;
};

struct FaultFs {
    int rootFd = -1;
    PlanFile plan;
    SharedPacer pacer{};
};

FaultFs& self() { return *static_cast<FaultFs*>(fuse_get_context()->private_data); }

// FUSE paths start with '/'; the *at calls need a relative one.
const char* relative(const char* path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

std::string planKey(const char* path) { return faultfs::normalisePath(path); }

int fileDescriptor(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

// Sleeps in short steps so that a read whose caller is interrupted gives up; false if it was.
bool sleepUntil(std::chrono::steady_clock::time_point until)
{
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        if (fuse_interrupted())
            return false;
        std::this_thread::sleep_until(std::min(until, now + std::chrono::milliseconds(5)));
    }
    return true;
}

void* fsInit(fuse_conn_info*, fuse_config* cfg)
{
    cfg->use_ino = 1;
    // Per-file choice in open decides caching; these would override it.
    cfg->kernel_cache = 0;
    cfg->direct_io = 0;
    cfg->auto_cache = 0;
    // A delayed read gives up when its caller is killed, so a program that exits during one is
    // gone at once (a real drive's read would hold it until the kernel lets go).
    cfg->intr = 1;
    return fuse_get_context()->private_data;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info*)
{
    return ::fstatat(self().rootFd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int fsReadlink(const char* path, char* buf, size_t size)
{
    if (size == 0)
        return -EINVAL;
    ssize_t n = ::readlinkat(self().rootFd, relative(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    auto plan = self().plan.current();
    if (int code = plan->openError(planKey(path)))
        return -code;
    int fd = ::openat(self().rootFd, relative(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->keep_cache = plan->cache == CacheMode::Keep ? 1 : 0;
    fi->direct_io = plan->cache == CacheMode::Direct ? 1 : 0;
    return 0;
}

int serveRead(const Plan& plan, const std::string& key, char* buf, size_t size, off_t offset,
              int fd)
{
    if (!sleepUntil(std::chrono::steady_clock::now() + plan.delayFor(key)))
        return -EINTR;
    if (plan.readFails(key, static_cast<std::uint64_t>(offset), size))
        return -EIO;
    // Timed from here, so that the source's own read time is part of the pace, not added to it.
    const auto arrival = std::chrono::steady_clock::now();
    // A short reply means end of file to the kernel, so fill it unless the source ends.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buf + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Booked by the bytes delivered: the kernel asks for whole buffers past a small file's end.
    const auto wait = self().pacer.admit(arrival.time_since_epoch(), done, plan.readRate);
    if (!sleepUntil(arrival + wait))
        return -EINTR;
    return static_cast<int>(done);
}

// "ok", or the errno's name in lower case ("eio", "eintr").
std::string resultName(int result)
{
    if (result >= 0)
        return "ok";
    const char* name = ::strerrorname_np(-result);
    std::string text = name ? name : "errno" + std::to_string(-result);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Opened for each line, so a test may remove the log between passes and get a fresh one. One
// write() with O_APPEND keeps lines from concurrent reads whole.
void logRead(const std::string& logPath, const std::string& key, off_t offset, size_t size,
             int result)
{
    const std::string line = key + ' ' + std::to_string(offset) + ' ' + std::to_string(size) + ' ' +
                             resultName(result) + '\n';
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const ssize_t n = fd < 0 ? -1 : ::write(fd, line.data(), line.size());
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (n == static_cast<ssize_t>(line.size()))
        return;
    // Once: a wrong path would otherwise print a line for every read.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fprintf(stderr, "faultfs: cannot append to read log %s: %s\n", logPath.c_str(),
                     n < 0 ? std::strerror(error) : "short write");
}

// The path comes with every read (nullpath_ok is off); it only goes stale if the source is renamed.
int fsRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    auto plan = self().plan.current();
    const std::string key = planKey(path);
    const int result = serveRead(*plan, key, buf, size, offset, fileDescriptor(fi));
    // Logged before the reply, so the line is there once the caller's read returns.
    if (!plan->readLog.empty())
        logRead(plan->readLog, key, offset, size, result);
    return result;
}

int fsRelease(const char*, fuse_file_info* fi)
{
    ::close(fileDescriptor(fi));
    return 0;
}

int fsStatfs(const char*, struct statvfs* st)
{
    return ::fstatvfs(self().rootFd, st) == 0 ? 0 : -errno;
}

int fsOpendir(const char* path, fuse_file_info* fi)
{
    auto plan = self().plan.current();
    if (int code = plan->listError(planKey(path)))
        return -code;
    int fd =
        ::openat(self().rootFd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        return -err;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(dir);
    return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
              fuse_readdir_flags)
{
    // Checked again so a plan changed after opendir still hits the listing.
    auto plan = self().plan.current();
    if (int code = plan->listError(planKey(path)))
        return -code;
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    // The whole listing goes out in one call (offsets of 0), so each call starts over.
    ::rewinddir(dir);
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (filler(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            return -ENOMEM;
        errno = 0;
    }
    return errno == 0 ? 0 : -errno;
}

int fsReleasedir(const char*, fuse_file_info* fi)
{
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

fuse_operations makeOperations()
{
    fuse_operations ops{};
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.release = fsRelease;
    ops.statfs = fsStatfs;
    ops.opendir = fsOpendir;
    ops.readdir = fsReaddir;
    ops.releasedir = fsReleasedir;
    // The mount is read-only already; these only matter if someone passes -o rw.
    ops.write = [](const char*, const char*, size_t, off_t, fuse_file_info*) { return -EROFS; };
    ops.create = [](const char*, mode_t, fuse_file_info*) { return -EROFS; };
    ops.mknod = [](const char*, mode_t, dev_t) { return -EROFS; };
    ops.mkdir = [](const char*, mode_t) { return -EROFS; };
    ops.unlink = [](const char*) { return -EROFS; };
    ops.rmdir = [](const char*) { return -EROFS; };
    ops.symlink = [](const char*, const char*) { return -EROFS; };
    ops.link = [](const char*, const char*) { return -EROFS; };
    ops.rename = [](const char*, const char*, unsigned int) { return -EROFS; };
    ops.chmod = [](const char*, mode_t, fuse_file_info*) { return -EROFS; };
    ops.chown = [](const char*, uid_t, gid_t, fuse_file_info*) { return -EROFS; };
    ops.truncate = [](const char*, off_t, fuse_file_info*) { return -EROFS; };
    ops.utimens = [](const char*, const timespec*, fuse_file_info*) { return -EROFS; };
    return ops;
}

// libfuse 3.14's fuse_main warns about its own default thread limit on every mount;
// that line would bury real messages in test logs.
void logToStderr(fuse_log_level, const char* format, va_list args)
{
    if (std::strstr(format, "Ignoring invalid max threads value"))
        return;
    std::vfprintf(stderr, format, args);
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT --plan PLANFILE [fuse options such as -f]\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> positional;
    std::vector<std::string> fuseOptions;
    std::string planPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--plan" && i + 1 < argc)
            planPath = argv[++i];
        else if (arg.starts_with("--plan="))
            planPath = arg.substr(7);
        else if (arg == "-o" && i + 1 < argc) {
            fuseOptions.push_back(arg);
            fuseOptions.push_back(argv[++i]);
        } else if (!arg.starts_with("-") && positional.size() < 2)
            positional.push_back(arg);
        else
            fuseOptions.push_back(arg);
    }
    if (positional.size() != 2 || planPath.empty())
        return usage(argv[0]);

    // Absolute, because libfuse changes to "/" when it runs in the background.
    char resolved[PATH_MAX];
    if (!::realpath(planPath.c_str(), resolved)) {
        std::fprintf(stderr, "faultfs: plan %s: %s\n", planPath.c_str(), std::strerror(errno));
        return 2;
    }
    static FaultFs fs{-1, PlanFile(resolved)};
    try {
        fs.plan.loadOrThrow();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "faultfs: %s\n", e.what());
        return 2;
    }
    fs.rootFd = ::open(positional[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fs.rootFd < 0) {
        std::fprintf(stderr, "faultfs: source %s: %s\n", positional[0].c_str(),
                     std::strerror(errno));
        return 2;
    }

    std::vector<std::string> args{argv[0], positional[1], "-o",
                                  "ro,fsname=faultfs,subtype=faultfs"};
    args.insert(args.end(), fuseOptions.begin(), fuseOptions.end());
    std::vector<char*> fuseArgv;
    for (std::string& a : args)
        fuseArgv.push_back(a.data());
    fuseArgv.push_back(nullptr);

    // With intr set in init, libfuse interrupts a delayed read's thread with SIGUSR1 but has not
    // installed a handler for it (it does so only for options known when it is created): without
    // one, the first interrupted read would end the file system.
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    ::sigemptyset(&wake.sa_mask);
    ::sigaction(SIGUSR1, &wake, nullptr);

    fuse_set_log_func(logToStderr);
    static const fuse_operations ops = makeOperations();
    int rc = fuse_main(static_cast<int>(fuseArgv.size() - 1), fuseArgv.data(), &ops, &fs);
    ::close(fs.rootFd);
    return rc;
}
