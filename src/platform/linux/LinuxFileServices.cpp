#include "platform/linux/LinuxFileServices.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"
#include "platform/linux/EntryKind.h"
#include "platform/linux/Fd.h"
#include "platform/linux/VolumeLabel.h"

namespace velloran {

namespace {

[[noreturn]] void fail(int code, std::string_view what, std::string_view path)
{
    throw PlatformError(code, std::string(what) + ": " + std::string(path));
}

// Takes errno before anything else can change it.
[[noreturn]] void failErrno(std::string_view what, std::string_view path)
{
    const int code = errno;
    fail(code, what, path);
}

class Dir {
public:
    explicit Dir(DIR* dir) : m_dir(dir) {}
    ~Dir() { ::closedir(m_dir); }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

// O_NOFOLLOW is only honoured without a trailing "/": "link/" always resolves the link.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a regular file for reading. The lstat first keeps devices and FIFOs from ever being
// opened (opening one can block or have side effects); fstat then closes the race.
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

DIR* openFolder(const std::string& path)
{
    const std::string target = withoutTrailingSlash(path);
    Fd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        failErrno("cannot open folder", path);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        failErrno("cannot list folder", path);
    fd.release();
    return dir;
}

std::string_view lastComponent(std::string_view drivePath)
{
    const std::size_t sep = drivePath.find_last_of('\\');
    return sep == std::string_view::npos ? drivePath : drivePath.substr(sep + 1);
}

// Visits every entry of a folder but "." and "..". Returns 0 at the end of the folder, or the
// errno of the readdir that broke off.
template <class Visit> int forEachEntry(const std::string& linuxPath, Visit&& visit)
{
    Dir dir(openFolder(linuxPath));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        if (!isDotOrDotDot(entry->d_name))
            visit(::dirfd(dir.get()), *entry);
    }
}

}  // namespace

LinuxFileServices::LinuxFileServices(DriveSource& source, LabelProbe labelOf)
    : m_labelOf(labelOf ? std::move(labelOf) : LabelProbe(&velloran::volumeLabel)),
      m_source(source)
{}

LinuxFileServices::~LinuxFileServices()
{
    close();
    closeRescueFolder();
}

std::string LinuxFileServices::linuxPath(const std::string& drivePath)
{
    const std::lock_guard lock(m_mapMutex);
    return map().toLinux(drivePath);
}

const DriveMap& LinuxFileServices::map()
{
    // Letters are bound once; after that only their mounts follow the table, noticed by the
    // source's watch rather than by reading the table at every use.
    if (!m_mapBuilt)
        return drivesNow(true);
    if (m_source.mountsChanged())
        return drivesNow(false);
    return m_map;
}

const DriveMap& LinuxFileServices::drivesNow(bool bindNew)
{
    m_map.update(m_source.opticalDrives(), bindNew);
    m_mapBuilt = true;
    return m_map;
}

FolderListing LinuxFileServices::listFolder(const std::string& folder)
{
    FolderListing listing;
    listing.failure = forEachEntry(linuxPath(folder), [&](int dirFd, const dirent& entry) {
        if (std::optional<FolderEntry> listed = folderEntry(dirFd, entry))
            listing.entries.push_back(std::move(*listed));
    });
    return listing;
}

std::string LinuxFileServices::volumeLabel(const std::string& root)
{
    if (!DriveMap::isRoot(root))
        fail(EINVAL, "a volume label belongs to a drive root", root);
    linuxPath(root);  // an unknown drive or one without a disc fails here
    if (root[0] == 'C' || root[0] == 'c')
        return {};
    OpticalDrive drive;
    {
        const std::lock_guard lock(m_mapMutex);
        drive = map().optical(root[0]);
    }
    // Probed without the lock: a disc that holds up the probe holds up no read elsewhere.
    return m_labelOf(drive);
}

std::int64_t LinuxFileServices::fileSize(const std::string& path)
{
    const std::string target = linuxPath(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        failErrno("cannot query", path);
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", path);
    return static_cast<std::int64_t>(st.st_size);
}

void LinuxFileServices::open(const std::string& path)
{
    close();
    const std::string target = linuxPath(path);
    struct stat st {};
    m_fd = openRegular(target, st);
    // Drop cached pages first: a second check must hit the disc, not memory.
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
}

void LinuxFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (m_fd < 0)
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
        const ssize_t n = ::pread(m_fd, buffer + done, static_cast<std::size_t>(count - done),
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

void LinuxFileServices::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<OpticalDrive> LinuxFileServices::opticalDrive(char letter)
{
    try {
        const std::lock_guard lock(m_mapMutex);
        return map().optical(letter);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::vector<DriveInfo> LinuxFileServices::drives()
{
    const std::lock_guard lock(m_mapMutex);
    return drivesNow(true).drives();
}

std::int64_t LinuxFileServices::filesInFolder(const std::string& folder)
{
    std::int64_t count = 0;
    const int failure = forEachEntry(linuxPath(folder), [&](int dirFd, const dirent& entry) {
        // Links and entries that cannot be examined count as well: the folder is not empty.
        std::optional<EntryKind> kind;
        if (entryKind(dirFd, entry, kind) != ENOENT && kind != EntryKind::Folder)
            ++count;
    });
    if (failure != 0)
        fail(failure, "listing failed", folder);
    return count;
}

FolderIdentity LinuxFileServices::folderIdentity(const std::string& folder)
{
    return RescueFolder::identity(withoutTrailingSlash(linuxPath(folder)));
}

void LinuxFileServices::openRescueFolder(const std::string& folder, const FolderIdentity& accepted)
{
    closeRescueFolder();
    m_rescue.open(withoutTrailingSlash(linuxPath(folder)), accepted);
    m_rescuePath = folder.empty() || folder.back() == '\\' ? folder : folder + '\\';
}

void LinuxFileServices::closeRescueFolder()
{
    m_rescue.close();
    m_rescuePath.clear();
}

void LinuxFileServices::cancelCopy() noexcept { m_rescue.cancelCopy(); }

std::vector<std::string>
LinuxFileServices::namesBeneathRescueFolder(const std::string& folder) const
{
    if (!m_rescue.isOpen())
        fail(EBADF, "no rescue folder open", folder);
    // The drive letter in either case; the rest exactly as the rescue folder was named.
    const auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    if (folder.size() < m_rescuePath.size() || !sameLetter(folder[0], m_rescuePath[0]) ||
        folder.compare(1, m_rescuePath.size() - 1, m_rescuePath, 1) != 0)
        fail(EXDEV, "not inside the rescue folder", folder);
    std::vector<std::string> names;
    std::string_view rest = std::string_view(folder).substr(m_rescuePath.size());
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    while (!rest.empty()) {
        const std::size_t sep = rest.find('\\');
        names.emplace_back(rest.substr(0, sep));
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (sep != std::string_view::npos && rest.empty())
            names.emplace_back();  // a doubled separator: an empty name, refused later
    }
    return names;
}

void LinuxFileServices::createFolder(const std::string& folder)
{
    m_rescue.createFolder(namesBeneathRescueFolder(folder));
}

void LinuxFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                 bool overwrite)
{
    const std::string name(lastComponent(source));
    if (name.empty() || DriveMap::isRoot(source))
        fail(EINVAL, "not a file path", source);
    const std::vector<std::string> folder = namesBeneathRescueFolder(destFolder);
    struct stat st {};
    const Fd in(openRegular(linuxPath(source), st));
    m_rescue.copyFile(in.get(), st, folder, name, overwrite);
}

std::vector<std::string> LinuxFileServices::subfolders(const std::string& folder)
{
    return sortedSubfolderNames(listFolder(folder), folder);
}

std::string LinuxFileServices::currentFolder(char letter)
{
    if (letter == 'C' || letter == 'c') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            failErrno("no current folder", "C:");
        std::string path(cwd);
        std::free(cwd);
        const std::lock_guard lock(m_mapMutex);
        return map().toDrivePath('C', path + "/");
    }
    const std::string root{letter, ':', '\\'};
    linuxPath(root);  // ENODEV or ENOMEDIUM
    return {static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter), ':',
            '\\'};
}

}  // namespace velloran
