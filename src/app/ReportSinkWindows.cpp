/*
 * Writes a report on Windows. toFile probes what is at the given name: a device or pipe is opened
 * and written into directly, and anything else gets a hidden temporary beside the target, or
 * beside where a link leads, marked for deletion while its handle is open. writeFile fills and
 * flushes it, and putInPlace clears both marks and renames it onto the target, so a failing step
 * leaves the earlier file as it was and no temporary behind.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "app/ReportSink.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryName.h"
#include "platform/windows/NativePath.h"
#include "platform/windows/WideText.h"

namespace velloran {
namespace {

std::atomic<unsigned long> temporaryCount{0};

// Where a link at `file` leads, as the system opened it.
std::wstring finalPathOf(HANDLE file)
{
    // GetFinalPathNameByHandleW returns the length without the terminator when the buffer is big
    // enough, else the size it needs with it: a 300-character path against 260 returns 301, the
    // buffer grows to 301, and the next call returns 300.
    std::wstring target(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return {};
        if (length < target.size()) {
            target.resize(length);
            return target;
        }
        target.assign(length, L'\0');
    }
}

bool setDeleteOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    // Needs a handle opened with DELETE access; while set, closing the handle removes the file.
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

}  // namespace

ReportSink::ReportSink(ReportSink&& other) noexcept
    : m_shownName(std::move(other.m_shownName)), m_what(std::move(other.m_what)),
      m_stream(other.m_stream), m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)), m_temporary(std::move(other.m_temporary))
{
    // A moved-from string's contents are unspecified, so it is cleared to keep the other sink's
    // destructor from deleting this temporary.
    other.m_temporary.clear();
}

ReportSink::~ReportSink()
{
    // A temporary still marked for deletion goes with its handle.
    if (m_handle != nullptr)
        ::CloseHandle(m_handle);
    // Reached when putInPlace cleared the deletion mark but could not rename; a completed sink has
    // already cleared m_temporary.
    if (!m_temporary.empty())
        ::DeleteFileW(m_temporary.c_str());
}

ReportSink ReportSink::toFile(const std::string& file, std::string_view what)
{
    ReportSink sink;
    sink.m_shownName = file;
    sink.m_what = what;
    const auto isAFolder = [&sink] {
        throw ReportSinkError(sink.m_shownName + ": the " + sink.m_what +
                              " cannot be written: a folder");
    };
    std::wstring path;
    try {
        path = completedPath(toWide(file));
    } catch (const PlatformError& error) {
        sink.fail(error.code());
    }
    if (path.empty())
        sink.fail(static_cast<int>(::GetLastError()));

    // What is there now, opened as the system opens a name: through a link to where it leads.
    const HANDLE existing =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The probe asks for no access, so a file others hold open still opens, and backup semantics
    // let a folder open too.
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = ::GetFileType(existing);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool folder = ::GetFileInformationByHandle(existing, &info) != 0 &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The name's own attributes show whether FILE is a link; the handle already stands for
        // where it leads.
        const DWORD named = ::GetFileAttributesW(path.c_str());
        const std::wstring target =
            named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                ? finalPathOf(existing)
                : std::wstring();
        ::CloseHandle(existing);
        if (folder)
            isAFolder();
        // Renaming onto a device (NUL) or a pipe would replace it instead of writing into it.
        if (type != FILE_TYPE_DISK) {
            sink.m_handle =
                ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (sink.m_handle == INVALID_HANDLE_VALUE) {
                // Reset so the destructor does not close INVALID_HANDLE_VALUE.
                sink.m_handle = nullptr;
                sink.fail(static_cast<int>(::GetLastError()));
            }
            // No temporary: writeFile writes into this handle and closes it.
            return sink;
        }
        // The temporary then goes in the target's folder and replaces the target, leaving the link
        // itself in place.
        if (!target.empty())
            path = target;
    } else if (const DWORD code = ::GetLastError(); code != ERROR_FILE_NOT_FOUND) {
        sink.fail(static_cast<int>(code));
    }

    const std::size_t slash = path.find_last_of(L'\\');
    // No backslash, or one at the end as in C:\work\, leaves no file name to write.
    if (slash == std::wstring::npos || slash + 1 == path.size())
        isAFolder();
    // A name of our own, made here and now, marked for deletion until the report is complete so
    // that even a killed program leaves nothing behind.
    for (;;) {
        const std::wstring temporary =
            path.substr(0, slash + 1) +
            toWide(temporaryName(static_cast<long>(::GetCurrentProcessId()), temporaryCount++));
        const HANDLE handle = ::CreateFileW(
            temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            // A taken name is skipped by trying the next count; CREATE_NEW never opens an existing
            // file.
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                sink.fail(static_cast<int>(code));
            continue;
        }
        sink.m_handle = handle;
        sink.m_temporary = temporary;
        // m_temporary is already set, so if this fails the destructor still closes and deletes the
        // file.
        if (!setDeleteOnClose(handle, true))
            sink.fail(static_cast<int>(::GetLastError()));
        sink.m_path = path;
        return sink;
    }
}

void ReportSink::writeAll(std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so at most 1 GiB goes per call; a shorter write goes on
        // from where it stopped.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 30));
        if (!::WriteFile(m_handle, text.data(), chunk, &written, nullptr))
            fail(static_cast<int>(::GetLastError()));
        text.remove_prefix(written);
    }
}

void ReportSink::putInPlace()
{
    // An ordinary file from now on, no longer hidden nor going with its handle.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The mark must be cleared before the close, since closing with it set would delete the
    // finished report.
    if (!::SetFileInformationByHandle(m_handle, FileBasicInfo, &basic, sizeof basic) ||
        !setDeleteOnClose(m_handle, false))
        fail(static_cast<int>(::GetLastError()));
    if (!::CloseHandle(std::exchange(m_handle, nullptr)))
        fail(static_cast<int>(::GetLastError()));
    // Write-through makes the call return only once the rename is on disk.
    if (!::MoveFileExW(m_temporary.c_str(), m_path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(static_cast<int>(::GetLastError()));
    // Now under the target's name, it must no longer be deleted by the destructor.
    m_temporary.clear();
}

void ReportSink::writeFile(std::string_view text)
{
    writeAll(text);
    // Empty for a device or pipe, which was written into directly.
    if (m_temporary.empty()) {
        if (!::CloseHandle(std::exchange(m_handle, nullptr)))
            fail(static_cast<int>(::GetLastError()));
        return;
    }
    // A full disk may only say so when the data goes out: before the report gets its name.
    if (!::FlushFileBuffers(m_handle))
        fail(static_cast<int>(::GetLastError()));
    putInPlace();
}

}  // namespace velloran
