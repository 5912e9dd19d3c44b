#include "platform/windows/WindowsFileServices.h"

#include <windows.h>
#include <winioctl.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FolderInUse.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryName.h"
#include "platform/windows/NativePath.h"
#include "platform/windows/WideText.h"

namespace velloran {

namespace {

// What a reparse point met where a real file or folder must be gives: nothing is followed.
constexpr DWORD ReparsePointRefused = ERROR_CANT_ACCESS_FILE;
constexpr std::size_t CopyChunk = std::size_t{1} << 20;
constexpr std::size_t MinimumUnit = 4096;

[[noreturn]] void fail(DWORD code, std::string_view what, std::string_view path)
{
    throw PlatformError(static_cast<int>(code), std::string(what) + ": " + std::string(path));
}

// Takes the code before anything else can change it.
[[noreturn]] void failLast(std::string_view what, std::string_view path)
{
    const DWORD code = ::GetLastError();
    fail(code, what, path);
}

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : m_handle(other.release()) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

class Search {
public:
    explicit Search(HANDLE handle) : m_handle(handle) {}
    ~Search() { ::FindClose(m_handle); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool isDotOrDotDot(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool has(DWORD attributes, DWORD flag) { return (attributes & flag) != 0; }

std::string_view lastComponent(std::string_view drivePath)
{
    const std::size_t sep = drivePath.find_last_of('\\');
    return sep == std::string_view::npos ? drivePath : drivePath.substr(sep + 1);
}

// The folder part of a drive path, with its closing backslash.
std::string_view folderOfPath(std::string_view drivePath)
{
    const std::size_t sep = drivePath.find_last_of('\\');
    return sep == std::string_view::npos ? std::string_view() : drivePath.substr(0, sep + 1);
}

// A drive without a disc is not ready. Windows says so itself; Wine says that the root is not
// found (the folder that its drive stands for is missing), which on an optical drive means the
// same and is reported the same.
void requireReadyDrive(const NativePath& native, std::string_view path)
{
    const std::wstring root = native.root();
    if (::GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    DWORD code = ::GetLastError();
    if ((code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) &&
        ::GetDriveTypeW(root.c_str()) == DRIVE_CDROM)
        code = ERROR_NOT_READY;
    fail(code, "drive not ready", path);
}

// A folder that is no root must be a real folder: a reparse point is never followed.
void requireRealFolder(const NativePath& native, std::string_view folder)
{
    const DWORD attributes = ::GetFileAttributesW(native.path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        requireReadyDrive(native, folder);
        fail(code, "cannot open folder", folder);
    }
    if (native.isRoot())
        return;
    if (has(attributes, FILE_ATTRIBUTE_REPARSE_POINT))
        fail(ReparsePointRefused, "folder is a reparse point", folder);
    if (!has(attributes, FILE_ATTRIBUTE_DIRECTORY))
        fail(ERROR_DIRECTORY, "not a folder", folder);
}

// Visits every entry of a folder but "." and "..". Returns 0 at the end of the folder, or the
// code of the FindNextFileW that broke off.
template <class Visit> DWORD forEachEntry(const std::string& folder, Visit&& visit)
{
    const NativePath native(folder);
    requireRealFolder(native, folder);
    WIN32_FIND_DATAW data{};
    const HANDLE found =
        ::FindFirstFileExW(native.child(L"*").c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A root has no "." entry: an empty one finds nothing at all.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES)
            return 0;
        fail(code, "cannot open folder", folder);
    }
    const Search search(found);
    do {
        if (!isDotOrDotDot(data.cFileName))
            visit(data);
    } while (::FindNextFileW(search.get(), &data));
    const DWORD code = ::GetLastError();
    return code == ERROR_NO_MORE_FILES ? 0 : code;
}

// Opens a regular file for reading straight from the medium. A reparse point is opened as
// itself (never followed) and then refused, as is anything but a file on a disk.
Handle openRegular(const NativePath& native, std::string_view path,
                   BY_HANDLE_FILE_INFORMATION& info)
{
    Handle file(::CreateFileW(native.path().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING | FILE_FLAG_OPEN_REPARSE_POINT |
                                  FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
    if (!file.valid())
        failLast("cannot open", path);
    if (!::GetFileInformationByHandle(file.get(), &info))
        failLast("cannot query", path);
    if (has(info.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT))
        fail(ReparsePointRefused, "a reparse point", path);
    if (has(info.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK)
        fail(ERROR_ACCESS_DENIED, "not a regular file", path);
    return file;
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                     info.nFileSizeLow);
}

// Unbuffered reads must start and end on sector boundaries: a whole number of sectors, at
// least a page, so that any sector size up to it is served.
std::size_t readUnit(const NativePath& native)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!::GetDiskFreeSpaceW(native.root().c_str(), &sectorsPerCluster, &bytesPerSector,
                             &freeClusters, &clusters) ||
        bytesPerSector == 0 || (bytesPerSector & (bytesPerSector - 1)) != 0)
        return MinimumUnit;
    return std::max<std::size_t>(MinimumUnit, bytesPerSector);
}

// Reads up to `size` bytes (a whole number of units) at `offset` (a multiple of the unit).
// Returns how many there were: fewer only where the file ends.
std::size_t readAligned(HANDLE file, std::uint64_t offset, char* buffer, std::size_t size,
                        std::size_t unit, std::string_view path)
{
    std::size_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - got, CopyChunk));
        DWORD n = 0;
        if (!::ReadFile(file, buffer + got, want, &n, &at)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            fail(code, "read failed", path);
        }
        got += n;
        if (n == 0 || n % unit != 0)
            break;
    }
    return got;
}

// Opens a folder as itself, for reading, without sharing deletion: while the handle is open the
// folder can be neither renamed nor removed. A reparse point or non-folder is refused.
Handle openRealFolder(const std::wstring& path, std::string_view folder,
                      BY_HANDLE_FILE_INFORMATION& info)
{
    const bool root = NativePath::isRootPath(folder);
    Handle handle(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        failLast("cannot open folder", folder);
    if (!::GetFileInformationByHandle(handle.get(), &info))
        failLast("cannot query", folder);
    // Wine opens the target of a Unix symbolic link even so, and shows the link as a reparse
    // point only to a look at the path itself: ask that too. (A drive's root is the drive, not
    // a link, though Wine marks one that is a Unix mount point.)
    const DWORD pathAttributes = root ? 0 : ::GetFileAttributesW(path.c_str());
    if (has(info.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT) ||
        (pathAttributes != INVALID_FILE_ATTRIBUTES &&
         has(pathAttributes, FILE_ATTRIBUTE_REPARSE_POINT)))
        fail(ReparsePointRefused, "folder is a reparse point", folder);
    if (!has(info.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY))
        fail(ERROR_DIRECTORY, "not a folder", folder);
    return handle;
}

FolderIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void setDeleteOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        failLast("cannot set the temporary's disposition", "");
}

// Whether no process with this id runs now. A process of another user, which cannot be
// opened, counts as running.
bool processEnded(long pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// A plain file named exactly as another, ended process named a copy's temporary: what a killed
// rescue left, which a sweep removes.
bool isLeftover(const WIN32_FIND_DATAW& data)
{
    if (has(data.dwFileAttributes,
            FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return false;
    const long pid = temporaryPid(std::wstring_view(data.cFileName));
    return pid != 0 && static_cast<DWORD>(pid) != ::GetCurrentProcessId() && processEnded(pid);
}

// Whether a regular file is at `native`, looked at by its path first (Wine shows a link as a
// reparse point only so): false when no entry has that name. A reparse point, a folder or a device
// is refused, and so never opened.
bool regularEntryAt(const NativePath& native, std::string_view path)
{
    const DWORD attributes = ::GetFileAttributesW(native.path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return false;
        fail(code, "cannot query", path);
    }
    if (has(attributes, FILE_ATTRIBUTE_REPARSE_POINT))
        fail(ReparsePointRefused, "a reparse point", path);
    if (has(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        fail(ERROR_ACCESS_DENIED, "not a regular file", path);
    return true;
}

// The regular file at `native` opened with `access`, never through a reparse point, and its
// information in `info`: whatever took its place since regularEntryAt() is refused.
Handle openRegularEntry(const NativePath& native, std::string_view path, DWORD access, DWORD share,
                        BY_HANDLE_FILE_INFORMATION& info)
{
    Handle file(::CreateFileW(native.path().c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        failLast("cannot open", path);
    if (!::GetFileInformationByHandle(file.get(), &info))
        failLast("cannot query", path);
    if (has(info.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY) ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK)
        fail(ERROR_ACCESS_DENIED, "not a regular file", path);
    return file;
}

// The regular file `path`, never through a reparse point, handed to `take` a piece at a time;
// false when no entry has that name. Throws for anything but a regular file, and past `limit`
// bytes.
bool readRegularChunks(const std::string& path, std::size_t limit,
                       const std::function<void(const char*, std::size_t)>& take)
{
    const NativePath native(path);
    if (!regularEntryAt(native, path))
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const Handle in = openRegularEntry(native, path, GENERIC_READ, FILE_SHARE_READ, info);
    if (static_cast<std::uint64_t>(sizeOf(info)) > limit)
        fail(ERROR_FILE_TOO_LARGE, "the file is too large", path);
    // Up to the size it had: a file that grows meanwhile stays within the limit.
    const auto size = static_cast<std::size_t>(sizeOf(info));
    std::vector<char> chunk(std::min<std::size_t>(size, CopyChunk));
    for (std::size_t done = 0; done < size;) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(chunk.size(), size - done));
        if (!::ReadFile(in.get(), chunk.data(), want, &n, nullptr))
            failLast("read failed", path);
        if (n == 0)
            break;
        take(chunk.data(), n);
        done += n;
    }
    return true;
}

// The content of the regular file at `path`; nothing when absent.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit)
{
    std::string content;
    if (!readRegularChunks(path, limit,
                           [&](const char* data, std::size_t size) { content.append(data, size); }))
        return std::nullopt;
    return content;
}

// Refuses a write of `count` bytes at `offset` that does not lie within a file of `size` bytes.
void checkRange(std::int64_t size, std::int64_t offset, std::size_t count, std::string_view path)
{
    if (offset < 0 || offset > size || count > static_cast<std::uint64_t>(size - offset))
        fail(ERROR_INVALID_PARAMETER, "a write past the end of the copy", path);
}

// An ordinary file rather than the hidden temporary it was, its times as they are.
void setNormalAttributes(HANDLE file, std::string_view path)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
        failLast("cannot set attributes", path);
}

}  // namespace

void WindowsFileServices::AlignedFree::operator()(char* memory) const noexcept
{
    ::_aligned_free(memory);
}

void WindowsFileServices::HandleClose::operator()(void* handle) const noexcept
{
    ::CloseHandle(handle);
}

WindowsFileServices::WindowsFileServices(DriveSource& source) : m_source(source) {}

WindowsFileServices::~WindowsFileServices()
{
    close();
    closeRescueFolder();
}

char* WindowsFileServices::readBuffer(std::size_t size, std::size_t unit)
{
    if (!m_buffer || m_bufferSize < size || m_bufferUnit < unit || m_bufferUnit % unit != 0) {
        m_buffer.reset();
        m_bufferSize = 0;
        auto* memory = static_cast<char*>(::_aligned_malloc(size, unit));
        if (!memory)
            fail(ERROR_NOT_ENOUGH_MEMORY, "no memory for a read buffer", "");
        m_buffer.reset(memory);
        m_bufferSize = size;
        m_bufferUnit = unit;
    }
    return m_buffer.get();
}

FolderListing WindowsFileServices::listFolder(const std::string& folder)
{
    FolderListing listing;
    listing.failure = static_cast<int>(forEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        // Reparse points are not followed and not listed; nor is anything but a file or folder.
        if (has(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            return;
        FolderEntry entry;
        entry.kind = has(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                                                                          : EntryKind::File;
        if (!toUtf8(data.cFileName, entry.name))
            entry.failure = ERROR_NO_UNICODE_TRANSLATION;
        listing.entries.push_back(std::move(entry));
    }));
    return listing;
}

std::string WindowsFileServices::volumeLabel(const std::string& root)
{
    if (!NativePath::isRootPath(root))
        fail(ERROR_BAD_PATHNAME, "a volume label belongs to a drive root", root);
    const NativePath native(root);
    requireReadyDrive(native, root);  // Wine gives an empty drive a label all the same
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(native.root().c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                 nullptr, nullptr, 0))
        failLast("cannot read the volume label", root);
    return toUtf8(label);
}

std::int64_t WindowsFileServices::fileSize(const std::string& path)
{
    const NativePath native(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(native.path().c_str(), GetFileExInfoStandard, &data))
        failLast("cannot query", path);
    if (has(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT))
        fail(ReparsePointRefused, "a reparse point", path);
    if (has(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        fail(ERROR_ACCESS_DENIED, "not a regular file", path);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

void WindowsFileServices::open(const std::string& path)
{
    close();
    const NativePath native(path);
    BY_HANDLE_FILE_INFORMATION info{};
    Handle file = openRegular(native, path, info);
    m_unit = readUnit(native);
    m_file = file.release();
}

std::optional<std::int64_t> WindowsFileServices::modifiedTime()
{
    if (!m_file)
        fail(ERROR_INVALID_HANDLE, "no open file", "");
    FILETIME written{};
    if (!::GetFileTime(m_file, nullptr, nullptr, &written))
        failLast("cannot query", "");
    // 100-nanosecond steps since 1601.
    constexpr std::int64_t From1601To1970 = 11644473600;
    const auto steps = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    return steps / 10000000 - From1601To1970;
}

std::optional<std::int64_t> WindowsFileServices::openSize()
{
    if (!m_file)
        fail(ERROR_INVALID_HANDLE, "no open file", "");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_file, &size))
        failLast("cannot query", "");
    return static_cast<std::int64_t>(size.QuadPart);
}

void WindowsFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (!m_file)
        fail(ERROR_INVALID_HANDLE, "no open file", "");
    if (count < 0 || offset < 0)
        fail(ERROR_INVALID_PARAMETER, "bad read range", "");
    if (count == 0)
        return;
    // The whole sectors that cover the block, read into an aligned buffer.
    const auto first = static_cast<std::uint64_t>(offset);
    const std::uint64_t start = first / m_unit * m_unit;
    const std::uint64_t end =
        (first + static_cast<std::uint64_t>(count) + m_unit - 1) / m_unit * m_unit;
    const auto span = static_cast<std::size_t>(end - start);
    char* aligned = readBuffer(span, m_unit);
    const std::size_t got = readAligned(m_file, start, aligned, span, m_unit, "");
    const auto skip = static_cast<std::size_t>(first - start);
    if (got < skip + static_cast<std::size_t>(count))
        fail(ERROR_HANDLE_EOF, "file ended before the block", "");
    if (buffer)
        std::memcpy(buffer, aligned + skip, static_cast<std::size_t>(count));
}

void WindowsFileServices::close()
{
    if (m_file)
        ::CloseHandle(m_file);
    m_file = nullptr;
}

std::vector<DriveInfo> WindowsFileServices::drives() { return m_source.drives(); }

std::unique_ptr<DiscReader> WindowsFileServices::newDiscReader()
{
    return std::make_unique<WindowsFileServices>(m_source);
}

std::unique_ptr<RescueTarget> WindowsFileServices::newRescueTarget()
{
    return std::make_unique<WindowsFileServices>(m_source);
}

std::vector<std::string> WindowsFileServices::filesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    const DWORD failure = forEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        // Reparse points count as well, even those to folders: the folder is not empty. What a
        // killed rescue left does not: a run sweeps it before it writes.
        if ((!has(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) ||
             has(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT)) &&
            !isLeftover(data))
            names.push_back(toUtf8(data.cFileName));
    });
    if (failure != 0)
        fail(failure, "listing failed", folder);
    return names;
}

std::optional<std::string> WindowsFileServices::readSmallFile(const std::string& path,
                                                              std::size_t limit)
{
    return readRegularFile(path, limit);
}

FolderIdentity WindowsFileServices::folderIdentity(const std::string& folder)
{
    const NativePath native(folder);
    BY_HANDLE_FILE_INFORMATION info{};
    const Handle handle = openRealFolder(native.path(), folder, info);
    return identityOf(info);
}

void WindowsFileServices::openRescueFolder(const std::string& folder,
                                           const FolderIdentity& accepted)
{
    closeRescueFolder();
    const NativePath native(folder);
    BY_HANDLE_FILE_INFORMATION info{};
    Handle handle = openRealFolder(native.path(), folder, info);
    if (!(identityOf(info) == accepted))
        fail(ERROR_FILE_INVALID, "not the accepted rescue folder", folder);
    m_rescuePath = folder;
    m_rescuePath[0] = upperLetter(m_rescuePath[0]);
    if (m_rescuePath.back() != '\\')
        m_rescuePath += '\\';
    m_rescueIdentity = accepted;
    m_rescueHold = holdFolder(accepted, folder);
    m_rescue = handle.release();
    sweepTemporaries(m_rescuePath);
}

void* WindowsFileServices::holdFolder(const FolderIdentity& identity, const std::string& folder)
{
    // One run at a time. A byte-range lock needs a file that stays, and the record is replaced at
    // every update; a semaphore named after the folder's identity goes with the last handle,
    // however the process ends.
    const std::wstring name = L"Global\\Velloran-rescue-" + std::to_wstring(identity.volume) +
                              L"-" + std::to_wstring(identity.object);
    const HANDLE hold = ::CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    if (!hold)
        failLast("cannot hold the rescue folder", folder);
    if (::WaitForSingleObject(hold, 0) != WAIT_OBJECT_0) {
        ::CloseHandle(hold);
        throw FolderInUse(ERROR_SHARING_VIOLATION, folder);
    }
    return hold;
}

void WindowsFileServices::closeRescueFolder()
{
    if (m_rescue)
        ::CloseHandle(m_rescue);
    m_rescue = nullptr;
    if (m_rescueHold) {
        ::ReleaseSemaphore(m_rescueHold, 1, nullptr);
        ::CloseHandle(m_rescueHold);
    }
    m_rescueHold = nullptr;
    m_rescuePath.clear();
}

WindowsFileServices::HeldFolders WindowsFileServices::holdRescuePath(const std::string& folder,
                                                                     bool includingLast) const
{
    if (!m_rescue)
        fail(ERROR_ACCESS_DENIED, "no rescue folder is open", folder);
    std::string path = folder;
    if (!path.empty())
        path[0] = upperLetter(path[0]);
    if (path.compare(0, m_rescuePath.size(), m_rescuePath) != 0)
        fail(ERROR_ACCESS_DENIED, "outside the rescue folder", folder);
    const NativePath whole(path);  // checks every name below as well

    // The rescue folder by its path again: the walk starts only from the very folder held.
    HeldFolders held;
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring native = NativePath(m_rescuePath).path();
    held.emplace_back(openRealFolder(native, m_rescuePath, info).release());
    if (!(identityOf(info) == m_rescueIdentity))
        fail(ERROR_FILE_INVALID, "the rescue folder was replaced", m_rescuePath);

    std::string_view rest = std::string_view(path).substr(m_rescuePath.size());
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    while (!rest.empty()) {
        const std::size_t sep = rest.find('\\');
        const std::string_view name = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
        if (rest.empty() && !includingLast)
            break;
        if (native.back() != L'\\')
            native += L'\\';
        native += toWide(name);
        held.emplace_back(openRealFolder(native, folder, info).release());
    }
    return held;
}

void WindowsFileServices::sweepTemporaries(const std::string& folder) noexcept
{
    // A copy's temporary loses its deletion mark only just before it is renamed into place, so
    // only a program ended at that moment leaves one. Only this one folder: anything deeper may
    // be a user's own folder, not one the run mirrors. Held from the rescue folder down as the
    // writes hold it; reparse points are neither entered nor removed.
    try {
        const HeldFolders held = holdRescuePath(folder, true);
        std::vector<std::wstring> leftovers;
        forEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
            if (isLeftover(data))
                leftovers.emplace_back(data.cFileName);
        });
        const NativePath native(folder);
        for (const std::wstring& name : leftovers) {
            // Wine shows a link as a reparse point only by its path.
            const std::wstring path = native.child(name);
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                !has(attributes, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                                     FILE_ATTRIBUTE_DEVICE))
                ::DeleteFileW(path.c_str());
        }
    } catch (const PlatformError&) {
        // Gone, unreadable or in the way: nothing of ours is swept there.
    }
}

void WindowsFileServices::throwIfCancelled(std::uint64_t copy, std::string_view path) const
{
    if (m_cancel.cancelled(copy))
        fail(ERROR_CANCELLED, "copy cancelled", path);
}

void WindowsFileServices::cancelCopy() noexcept { m_cancel.cancel(); }

void WindowsFileServices::createFolder(const std::string& folder)
{
    const NativePath native(folder);
    if (native.isRoot())
        fail(ERROR_ALREADY_EXISTS, "a drive root exists", folder);
    const HeldFolders parents = holdRescuePath(folder, false);
    if (::CreateDirectoryW(native.path().c_str(), nullptr))
        return;
    const DWORD code = ::GetLastError();
    // A folder of the disc mirrored by an earlier run may hold what a killed one left.
    if (code == ERROR_ALREADY_EXISTS)
        sweepTemporaries(folder);
    fail(code, "cannot create folder", folder);
}

void* WindowsFileServices::createTemporary(const std::string& destFolder, std::wstring& temporary)
{
    const NativePath folder(destFolder);
    // A hidden temporary in the same folder, renamed over the target once complete. Until then
    // it is marked for deletion, so that even a killed program leaves nothing behind.
    Handle out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temporary = folder.child(
            toWide(temporaryName(static_cast<long>(::GetCurrentProcessId()), ++m_tempCounter)));
        out.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            failLast("cannot create a file in", destFolder);
    }
    if (!out.valid())
        fail(ERROR_FILE_EXISTS, "cannot create a file in", destFolder);
    try {
        setDeleteOnClose(out.get(), true);
    } catch (...) {
        out.reset();
        ::DeleteFileW(temporary.c_str());
        throw;
    }
    return out.release();
}

void WindowsFileServices::placeTemporary(void* out, const std::wstring& temporary,
                                         const std::string& destFolder, const std::wstring& name,
                                         bool overwrite)
{
    Handle file(out);
    bool marked = true;
    try {
        if (!::FlushFileBuffers(file.get()))
            failLast("cannot flush the copy", destFolder);
        setDeleteOnClose(file.get(), false);
        marked = false;
        file.reset();
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(temporary.c_str(), NativePath(destFolder).child(name).c_str(), flags))
            failLast(overwrite ? "cannot replace" : "cannot place", destFolder);
    } catch (...) {
        // Complete or absent: never leave the partial copy behind. A marked temporary goes
        // with its handle.
        file.reset();
        if (!marked)
            ::DeleteFileW(temporary.c_str());
        throw;
    }
}

void WindowsFileServices::placeNewFile(const std::string& destFolder, const std::wstring& name,
                                       bool overwrite, const std::function<void(void*)>& fill)
{
    std::wstring temporary;
    Handle out(createTemporary(destFolder, temporary));
    fill(out.get());  // a failure leaves the temporary marked: it goes with its handle
    placeTemporary(out.release(), temporary, destFolder, name, overwrite);
}

void WindowsFileServices::writeAll(HANDLE out, const char* data, std::size_t size,
                                   std::string_view path)
{
    for (std::size_t put = 0; put < size;) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - put, CopyChunk));
        if (!::WriteFile(out, data + put, want, &n, nullptr))
            failLast("write failed", path);
        put += n;
    }
}

void WindowsFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                   bool overwrite, Digest* written)
{
    const NativePath sourcePath(source);
    if (sourcePath.isRoot() || (!source.empty() && source.back() == '\\'))
        fail(ERROR_BAD_PATHNAME, "not a file path", source);
    const std::wstring name = toWide(lastComponent(source));
    const std::uint64_t copy = m_cancel.begin();
    const HeldFolders held = holdRescuePath(destFolder, true);

    BY_HANDLE_FILE_INFORMATION info{};
    const Handle in = openRegular(sourcePath, source, info);
    const std::size_t unit = readUnit(sourcePath);

    placeNewFile(destFolder, name, overwrite, [&](void* out) {
        char* buffer = readBuffer(CopyChunk, unit);
        std::int64_t remaining = sizeOf(info);
        std::uint64_t position = 0;
        while (remaining > 0) {
            const std::size_t got =
                readAligned(in.get(), position, buffer, CopyChunk, unit, source);
            if (got == 0)
                fail(ERROR_HANDLE_EOF, "file ended early", source);
            const auto use = static_cast<std::size_t>(
                std::min<std::int64_t>(remaining, static_cast<std::int64_t>(got)));
            throwIfCancelled(copy, source);
            writeAll(out, buffer, use, destFolder);
            if (written != nullptr)
                written->add(buffer, use);
            remaining -= static_cast<std::int64_t>(use);
            position += got;
            if (remaining > 0 && got < CopyChunk)
                fail(ERROR_HANDLE_EOF, "file ended early", source);
        }
        // The source's modification time, and an ordinary file rather than a hidden one.
        FILE_BASIC_INFO basic{};
        basic.LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
        basic.LastWriteTime.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(out, FileBasicInfo, &basic, sizeof basic))
            failLast("cannot set times", destFolder);
    });
}

void WindowsFileServices::writeFile(const std::string& path, const std::string& content)
{
    const std::string folder(folderOfPath(path));
    const HeldFolders held = holdRescuePath(folder, true);
    placeNewFile(folder, toWide(lastComponent(path)), true, [&](void* out) {
        writeAll(out, content.data(), content.size(), path);
        setNormalAttributes(out, path);
    });
}

void WindowsFileServices::appendFile(const std::string& path, const std::string& content)
{
    if (lastComponent(path).empty())
        fail(ERROR_BAD_PATHNAME, "not a file path", path);
    const NativePath native(path);
    const HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    if (!regularEntryAt(native, path)) {
        writeFile(path, content);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const Handle out = openRegularEntry(native, path, FILE_APPEND_DATA, FILE_SHARE_READ, info);
    // As a reopened copy: nothing reaches a file with a name elsewhere.
    if (info.nNumberOfLinks != 1)
        fail(ERROR_TOO_MANY_LINKS, "the file has another name", path);
    // One write: a program ended meanwhile leaves the line whole or absent.
    DWORD n = 0;
    if (!::WriteFile(out.get(), content.data(), static_cast<DWORD>(content.size()), &n, nullptr))
        failLast("write failed", path);
    if (n != content.size())
        fail(ERROR_WRITE_FAULT, "short write", path);
}

void WindowsFileServices::writeAt(void* out, std::int64_t offset, const char* data,
                                  std::size_t size, std::uint64_t copy, std::string_view path) const
{
    for (std::size_t put = 0; put < size;) {
        throwIfCancelled(copy, path);
        OVERLAPPED at{};
        const std::uint64_t position = static_cast<std::uint64_t>(offset) + put;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - put, CopyChunk));
        DWORD n = 0;
        if (!::WriteFile(out, data + put, want, &n, &at))
            failLast("write failed", path);
        if (n == 0)
            fail(ERROR_WRITE_FAULT, "write failed", path);
        put += n;
    }
}

// A copy written piece by piece: its writes and the end of it after a failure are the same for a
// new copy and a reopened one; how it is finished is each one's own.
class WindowsFileServices::PieceCopy : public CopyWriter {
public:
    void write(std::int64_t offset, const char* data, std::size_t count) override
    {
        whileOpen([&] {
            checkRange(m_size, offset, count, m_where);
            m_files.writeAt(m_out.get(), offset, data, count, m_copy, m_where);
        });
    }

    void finish() override
    {
        whileOpen([&] { complete(); });
        m_ended = true;
    }

protected:
    // `where`: the folder or file its failures name.
    PieceCopy(WindowsFileServices& files, HeldFolders held, Handle out, std::string where,
              std::int64_t size, std::uint64_t copy)
        : m_files(files), m_held(std::move(held)), m_out(std::move(out)), m_where(std::move(where)),
          m_size(size), m_copy(copy)
    {}
    // Within finish(): puts the copy where it belongs and lets go of its handle.
    virtual void complete() = 0;

    WindowsFileServices& m_files;
    HeldFolders m_held;  // the folders down to the copy's, as a write holds them
    Handle m_out;
    std::string m_where;
    std::int64_t m_size;
    std::uint64_t m_copy;

private:
    template <class Body> void whileOpen(const Body& body)
    {
        if (m_ended)
            fail(ERROR_INVALID_HANDLE, "the copy has ended", m_where);
        try {
            body();
        } catch (...) {
            // A new copy's temporary is marked for deletion: it goes with its handle.
            m_ended = true;
            m_out.reset();
            throw;
        }
    }

    bool m_ended = false;
};

class WindowsFileServices::NewCopy final : public PieceCopy {
public:
    NewCopy(WindowsFileServices& files, HeldFolders held, Handle out, std::wstring temporary,
            std::string folder, std::wstring name, std::int64_t size, bool overwrite,
            std::uint64_t copy)
        : PieceCopy(files, std::move(held), std::move(out), std::move(folder), size, copy),
          m_temporary(std::move(temporary)), m_name(std::move(name)), m_overwrite(overwrite)
    {}
    // Unfinished, the temporary is still marked for deletion: it goes with its handle.
    ~NewCopy() override = default;
    NewCopy(const NewCopy&) = delete;
    NewCopy& operator=(const NewCopy&) = delete;

private:
    void complete() override
    {
        m_files.throwIfCancelled(m_copy, m_where);
        setNormalAttributes(m_out.get(), m_where);
        placeTemporary(m_out.release(), m_temporary, m_where, m_name, m_overwrite);
    }

    std::wstring m_temporary;
    std::wstring m_name;
    bool m_overwrite;
};

class WindowsFileServices::ReopenedCopy final : public PieceCopy {
public:
    ReopenedCopy(WindowsFileServices& files, HeldFolders held, Handle out, std::string path,
                 std::int64_t size, std::uint64_t copy)
        : PieceCopy(files, std::move(held), std::move(out), std::move(path), size, copy)
    {}

private:
    void complete() override
    {
        if (!::FlushFileBuffers(m_out.get()))
            failLast("cannot flush the copy", m_where);
        if (!::CloseHandle(m_out.release()))
            failLast("cannot close the copy", m_where);
    }
};

std::unique_ptr<CopyWriter> WindowsFileServices::startCopy(const std::string& destFolder,
                                                           const std::string& name,
                                                           std::int64_t size, bool overwrite)
{
    // One name, checked as every name of a path is.
    if (name.empty() || name.find('\\') != std::string::npos)
        fail(ERROR_BAD_PATHNAME, "not a file name", name);
    const NativePath target(destFolder + name);
    if (size < 0)
        fail(ERROR_INVALID_PARAMETER, "a negative size", name);
    const std::uint64_t copy = m_cancel.begin();
    HeldFolders held = holdRescuePath(destFolder, true);
    std::wstring temporary;
    Handle out(createTemporary(destFolder, temporary));
    // Sparse where the file system can, so that the size costs no writes of zeros.
    DWORD returned = 0;
    ::DeviceIoControl(out.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    if (!::SetFilePointerEx(out.get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.get()))
        failLast("cannot size the copy", destFolder);
    return std::make_unique<NewCopy>(*this, std::move(held), std::move(out), std::move(temporary),
                                     destFolder, toWide(name), size, overwrite, copy);
}

std::unique_ptr<CopyWriter> WindowsFileServices::reopenCopy(const std::string& path,
                                                            std::int64_t size)
{
    if (lastComponent(path).empty())
        fail(ERROR_BAD_PATHNAME, "not a file path", path);
    const NativePath native(path);
    const std::uint64_t copy = m_cancel.begin();
    HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    if (!regularEntryAt(native, path))
        fail(ERROR_FILE_NOT_FOUND, "cannot query", path);
    BY_HANDLE_FILE_INFORMATION info{};
    Handle out = openRegularEntry(native, path, GENERIC_WRITE, FILE_SHARE_READ, info);
    // A file with another name elsewhere would take the writes outside the rescue folder.
    if (info.nNumberOfLinks != 1)
        fail(ERROR_TOO_MANY_LINKS, "the copy has another name", path);
    if (sizeOf(info) != size)
        fail(ERROR_FILE_INVALID, "not the copy that was made", path);
    return std::make_unique<ReopenedCopy>(*this, std::move(held), std::move(out), path, size, copy);
}

std::optional<std::string> WindowsFileServices::readFile(const std::string& path, std::size_t limit)
{
    const HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    return readRegularFile(path, limit);
}

std::optional<EntryKind> WindowsFileServices::entryAt(const std::string& path)
{
    const HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        fail(code, "cannot query", path);
    }
    if (has(attributes, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return EntryKind::Unknown;
    return has(attributes, FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

void WindowsFileServices::digestFile(const std::string& path, Digest& digest)
{
    const std::uint64_t copy = m_cancel.begin();
    const HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    const bool found = readRegularChunks(path, std::numeric_limits<std::size_t>::max(),
                                         [&](const char* data, std::size_t size) {
                                             throwIfCancelled(copy, path);
                                             digest.add(data, size);
                                         });
    if (!found)
        fail(ERROR_FILE_NOT_FOUND, "no such file", path);
}

void WindowsFileServices::removeFile(const std::string& path)
{
    if (lastComponent(path).empty())
        fail(ERROR_BAD_PATHNAME, "not a file path", path);
    const NativePath native(path);
    const HeldFolders held = holdRescuePath(std::string(folderOfPath(path)), true);
    if (!regularEntryAt(native, path))
        return;
    // Removed through a handle on what was looked at, so a link put in its place is not followed.
    BY_HANDLE_FILE_INFORMATION info{};
    const Handle file =
        openRegularEntry(native, path, DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, info);
    setDeleteOnClose(file.get(), true);
}

std::vector<std::string> WindowsFileServices::subfolders(const std::string& folder)
{
    return sortedSubfolderNames(listFolder(folder), folder);
}

std::string WindowsFileServices::currentFolder(char letter)
{
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    const NativePath root(std::string{upper, ':', '\\'});
    requireReadyDrive(root, std::string{upper, ':'});
    const wchar_t drive[] = {static_cast<wchar_t>(upper), L':', L'\0'};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(drive, static_cast<DWORD>(path.size()), path.data(), nullptr);
        if (length == 0)
            failLast("no current folder", std::string{upper, ':'});
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.assign(length + 1, L'\0');
    }
    std::string folder = toUtf8(path);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

}  // namespace velloran
