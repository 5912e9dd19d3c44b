/*
 * Serves drive-letter paths on Linux. A DriveMap, built from the DriveSource's optical drives plus
 * the images opened as drives, decides for each path whether its disc is read sector by sector,
 * from a block device or an image through a VolumeDiscReader, or through the mounted file system.
 * Parsed volumes are cached per source under m_volumesMutex, and the map and image list sit under
 * m_mapMutex; neither lock is held while a disc is read. Per-file reads go to an owned
 * LinuxDiscReader and rescue-folder writes to an owned LinuxRescueTarget, and new instances of
 * both are handed out for runs of their own.
 */
#include "platform/linux/LinuxFileServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"
#include "platform/disc/DiscVolume.h"
#include "platform/linux/EntryKind.h"
#include "platform/linux/Fd.h"
#include "platform/linux/FileOps.h"
#include "platform/linux/LinuxSectorSource.h"
#include "platform/linux/VolumeLabel.h"

namespace velloran {

namespace {

// Owns a DIR*; closedir also closes the descriptor that fdopendir took over, and copying is
// deleted so it is closed once.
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

bool isDotOrDotDot(const char* name)
{
    // True only for exactly "." or ".."; names such as ".hidden" or "..x" are visited.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

DIR* openFolder(const std::string& path)
{
    // The trailing slash is removed because a path ending in a slash resolves its last component
    // through a link, which would defeat O_NOFOLLOW.
    const std::string target = withoutTrailingSlash(path);
    Fd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        failErrno("cannot open folder", path);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        failErrno("cannot list folder", path);
    // The descriptor is released only after fdopendir succeeds, since the DIR now owns it. On
    // failure, Fd still closes it.
    fd.release();
    return dir;
}

// Visits every entry of a folder but "." and "..". Returns 0 at the end of the folder, or the
// errno of the readdir that broke off.
template <class Visit> int forEachEntry(const std::string& linuxPath, Visit&& visit)
{
    Dir dir(openFolder(linuxPath));
    for (;;) {
        // readdir returns null both at the end and on error, and only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        if (!isDotOrDotDot(entry->d_name))
            visit(::dirfd(dir.get()), *entry);
    }
}

}  // namespace

// An empty probe is replaced by volumeLabel from VolumeLabel.h.
LinuxFileServices::LinuxFileServices(DriveSource& source, LabelProbe labelOf)
    : m_labelOf(labelOf ? std::move(labelOf) : LabelProbe(&velloran::volumeLabel)), m_source(source)
{}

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
    std::vector<OpticalDrive> drives = m_source.opticalDrives();
    // Opened images come after the source's drives, so the source's drives are offered to the map
    // first.
    drives.insert(drives.end(), m_images.begin(), m_images.end());
    m_map.update(drives, bindNew);
    m_mapBuilt = true;
    return m_map;
}

DriveReading LinuxFileServices::readingOf(const std::string& drivePath)
{
    OpticalDrive drive;
    try {
        const std::lock_guard lock(m_mapMutex);
        // An empty path asks for '\0'. A PlatformError from the map, such as for an unknown
        // letter, becomes the file-system reading, so the failure surfaces later where the path is
        // used.
        drive = map().optical(drivePath.empty() ? '\0' : drivePath[0]);
    } catch (const PlatformError&) {
        return {};
    }
    // Only what can be read without blocking on a tray or a FIFO is looked at.
    struct stat st {};
    // Only an absolute device name that stat can examine is considered; anything else is read
    // through the file system.
    if (drive.device.empty() || drive.device.front() != '/' ||
        ::stat(drive.device.c_str(), &st) != 0)
        return {};
    // A block device this process cannot read falls through to the file-system route.
    if (S_ISBLK(st.st_mode) && ::access(drive.device.c_str(), R_OK) == 0)
        return {ReadThrough::Device, drive.device};
    // An image is read as one only when it is no mounted file system's source: a drive of its own.
    if (S_ISREG(st.st_mode) && drive.mountPoint.empty())
        return {ReadThrough::Image, drive.device};
    return {};
}

std::unique_ptr<VolumeDiscReader> LinuxFileServices::volumeReader(const std::string& drivePath,
                                                                  const DriveReading& reading,
                                                                  bool fresh)
{
    // The source is copied so that the lambdas do not refer to `reading` after this call returns.
    const std::string source = reading.source;
    auto open = [source] {
        auto disc = std::make_unique<LinuxSectorSource>(source);
        const std::int64_t session = disc->newestSessionStart();
        return DiscMedium{std::move(disc), session};
    };
    // Without `fresh`, a cached volume for this source is returned. Otherwise the disc is parsed
    // and the result replaces the cached entry, so later non-fresh readers see it.
    auto parse = [this, source, fresh](SectorSource& disc, std::int64_t session) {
        if (!fresh) {
            const std::lock_guard lock(m_volumesMutex);
            if (const auto found = m_volumes.find(source); found != m_volumes.end())
                return found->second;
        }
        auto volume = std::make_shared<const DiscVolume>(readDiscVolume(disc, session));
        const std::lock_guard lock(m_volumesMutex);
        m_volumes[source] = volume;
        return std::shared_ptr<const DiscVolume>(volume);
    };
    // substr(0, 3) is the root, such as "D:\", of the drive path.
    return std::make_unique<VolumeDiscReader>(drivePath.substr(0, 3), std::move(open),
                                              std::move(parse));
}

std::optional<std::string> LinuxFileServices::openImage(const std::string& file)
{
    // One image under two names is one drive.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        failErrno("the image cannot be found", file);
    const std::string path(resolved.get());
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        failErrno("the image cannot be examined", path);
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    std::shared_ptr<const DiscVolume> volume;
    try {
        LinuxSectorSource disc(path);
        volume = std::make_shared<const DiscVolume>(readDiscVolume(disc));
    } catch (const PlatformError& error) {
        // Only EMEDIUMTYPE, a file that holds no volume, yields nullopt; any other error is
        // rethrown.
        if (error.code() == EMEDIUMTYPE)
            return std::nullopt;
        throw;
    }
    {
        const std::lock_guard lock(m_volumesMutex);
        m_volumes[path] = volume;
    }

    const std::string binding = discBinding(path);
    const std::lock_guard lock(m_mapMutex);
    const bool known =
        std::any_of(m_images.begin(), m_images.end(),
                    [&](const OpticalDrive& image) { return image.binding == binding; });
    if (!known) {
        const std::size_t slash = path.find_last_of('/');
        // realpath gives an absolute path, so a slash exists and the drive's name is the file name
        // after it.
        m_images.emplace_back(path.substr(slash + 1), std::string(), path, std::string(), binding,
                              true);
    }
    // Rebinding with bindNew gives the new image a letter if one is free; the loop then finds that
    // letter by its binding.
    const DriveMap& now = drivesNow(true);
    for (const DriveInfo& drive : now.drives()) {
        if (drive.type == DriveType::Optical && now.optical(drive.letter).binding == binding)
            return std::string{drive.letter, ':', '\\'};
    }
    // A new image that got no letter is removed and the map rebuilt without it before ENOSPC. An
    // image already known but without a letter stays listed.
    if (!known) {
        m_images.pop_back();
        drivesNow(false);
    }
    fail(ENOSPC, "no drive letter is left for the image", path);
}

void LinuxFileServices::requireDisc(const std::string& root)
{
    const DriveReading reading = readingOf(root);
    if (reading.through == ReadThrough::FileSystem) {
        linuxPath(root);  // an unknown drive or one without a disc fails here
        return;
    }
    // A drive nobody mounted: an empty one has no sectors.
    if (LinuxSectorSource(reading.source).sectorCount() == 0)
        fail(ENOMEDIUM, "no disc in the drive", root);
}

std::shared_ptr<const DiscVolume> LinuxFileServices::lastVolume(const std::string& source)
{
    const std::lock_guard lock(m_volumesMutex);
    const auto found = m_volumes.find(source);
    return found == m_volumes.end() ? nullptr : found->second;
}

FolderListing LinuxFileServices::listFolder(const std::string& folder)
{
    const DriveReading reading = readingOf(folder);
    if (reading.through != ReadThrough::FileSystem)
        return volumeReader(folder, reading, false)->listFolder(folder);
    return listMounted(folder);
}

FolderListing LinuxFileServices::listMounted(const std::string& folder)
{
    FolderListing listing;
    // A readdir error is recorded in `failure`, and the entries gathered before it are kept. An
    // entry that folderEntry rejects is skipped alone.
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
    // C: has no label, but linuxPath still makes an unresolvable C: path fail.
    if (root[0] == 'C' || root[0] == 'c') {
        linuxPath(root);
        return {};
    }
    requireDisc(root);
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
    const DriveReading reading = readingOf(path);
    if (reading.through != ReadThrough::FileSystem)
        return volumeReader(path, reading, false)->fileSize(path);
    const std::string target = linuxPath(path);
    struct stat st {};
    // lstat does not follow a link, so a link reports its own mode and fails through
    // notRegularCode.
    if (::lstat(target.c_str(), &st) != 0)
        failErrno("cannot query", path);
    if (!S_ISREG(st.st_mode))
        fail(notRegularCode(st.st_mode), "not a regular file", path);
    return static_cast<std::int64_t>(st.st_size);
}

// These forward to the services' own reader, the one used outside a run's reader.
void LinuxFileServices::open(const std::string& path) { m_reader.open(path); }

void LinuxFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    m_reader.read(offset, buffer, count);
}

void LinuxFileServices::close() { m_reader.close(); }

std::optional<std::int64_t> LinuxFileServices::modifiedTime() { return m_reader.modifiedTime(); }

std::optional<std::int64_t> LinuxFileServices::openSize() { return m_reader.openSize(); }

std::unique_ptr<DiscReader> LinuxFileServices::newDiscReader()
{
    return std::make_unique<LinuxDiscReader>(*this);
}

std::unique_ptr<RescueTarget> LinuxFileServices::newRescueTarget()
{
    return std::make_unique<LinuxRescueTarget>(*this);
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

std::vector<std::string> LinuxFileServices::filesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    const int failure = forEachEntry(linuxPath(folder), [&](int dirFd, const dirent& entry) {
        // Links and entries that cannot be examined count as well: the folder is not empty.
        // What a killed rescue left does not: a run sweeps it before it writes.
        std::optional<EntryKind> kind;
        const int failure = entryKind(dirFd, entry, kind);
        // An entry that vanished is skipped, and so are folders. A leftover file is skipped only
        // when it is examined cleanly as a file, so a leftover name that fails examination with,
        // say, EACCES is still listed.
        if (failure != ENOENT && kind != EntryKind::Folder &&
            !(failure == 0 && kind == EntryKind::File && RescueFolder::isLeftover(entry.d_name)))
            names.emplace_back(entry.d_name);
    });
    if (failure != 0)
        fail(failure, "listing failed", folder);
    return names;
}

std::optional<std::string> LinuxFileServices::readSmallFile(const std::string& path,
                                                            std::size_t limit)
{
    const std::string file = withoutTrailingSlash(linuxPath(path));
    struct stat st {};
    // Only a missing file gives nullopt; any other lstat failure goes on to openRegular with the
    // zeroed status.
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
        return std::nullopt;
    const Fd fd(openRegular(file, st));
    return readRegularContent(fd.get(), limit);
}

FolderIdentity LinuxFileServices::folderIdentity(const std::string& folder)
{
    // The trailing slash is removed so the identity is taken of the folder itself.
    return RescueFolder::identity(withoutTrailingSlash(linuxPath(folder)));
}

void LinuxFileServices::openRescueFolder(const std::string& folder, const FolderIdentity& accepted)
{
    m_rescueTarget.openRescueFolder(folder, accepted);
}

void LinuxFileServices::closeRescueFolder() { m_rescueTarget.closeRescueFolder(); }

void LinuxFileServices::cancelCopy() noexcept { m_rescueTarget.cancelCopy(); }

void LinuxFileServices::createFolder(const std::string& folder)
{
    m_rescueTarget.createFolder(folder);
}

void LinuxFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                 bool overwrite, Digest* written)
{
    m_rescueTarget.copyFile(source, destFolder, overwrite, written);
}

std::unique_ptr<CopyWriter> LinuxFileServices::startCopy(const std::string& destFolder,
                                                         const std::string& name, std::int64_t size,
                                                         bool overwrite)
{
    return m_rescueTarget.startCopy(destFolder, name, size, overwrite);
}

std::unique_ptr<CopyWriter> LinuxFileServices::reopenCopy(const std::string& path,
                                                          std::int64_t size)
{
    return m_rescueTarget.reopenCopy(path, size);
}

std::optional<std::string> LinuxFileServices::readFile(const std::string& path, std::size_t limit)
{
    return m_rescueTarget.readFile(path, limit);
}

std::optional<EntryKind> LinuxFileServices::entryAt(const std::string& path)
{
    return m_rescueTarget.entryAt(path);
}

void LinuxFileServices::writeFile(const std::string& path, const std::string& content)
{
    m_rescueTarget.writeFile(path, content);
}

void LinuxFileServices::appendFile(const std::string& path, const std::string& content)
{
    m_rescueTarget.appendFile(path, content);
}

void LinuxFileServices::removeFile(const std::string& path) { m_rescueTarget.removeFile(path); }

void LinuxFileServices::digestFile(const std::string& path, Digest& digest)
{
    m_rescueTarget.digestFile(path, digest);
}

std::vector<std::string> LinuxFileServices::subfolders(const std::string& folder)
{
    // Lists through listFolder, so a sector-read disc is listed from its volume rather than its
    // mount.
    return sortedSubfolderNames(listFolder(folder), folder);
}

std::string LinuxFileServices::currentFolder(char letter)
{
    if (letter == 'C' || letter == 'c') {
        // getcwd with a null buffer allocates the string, which is freed once copied. The "/" is
        // appended so the mapping treats the path as a folder.
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            failErrno("no current folder", "C:");
        std::string path(cwd);
        std::free(cwd);
        const std::lock_guard lock(m_mapMutex);
        return map().toDrivePath('C', path + "/");
    }
    const std::string root{letter, ':', '\\'};
    requireDisc(root);  // ENODEV or ENOMEDIUM
    // Other letters give only their root, upper-cased; for example 'd' gives "D:\" after
    // requireDisc succeeds.
    return {static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter), ':',
            '\\'};
}

}  // namespace velloran
