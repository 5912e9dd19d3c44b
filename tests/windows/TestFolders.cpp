#include "TestFolders.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/windows/WideText.h"

namespace velloran::test {

namespace {

[[noreturn]] void failed(const std::string& what, const std::string& path)
{
    // GetLastError is the calling thread's last error, so callers throw this directly after the
    // failing call.
    throw std::runtime_error(what + " " + path + ": error " + std::to_string(::GetLastError()));
}

std::wstring wide(const std::string& path) { return L"\\\\?\\" + toWide(path); }

// Owns one handle, shared for reading only; it is not copyable, so the handle is closed exactly
// once.
class File {
public:
    File(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0)
        : m_handle(::CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                 flags, nullptr))
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            failed("cannot open", path);
    }
    ~File() { ::CloseHandle(m_handle); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

std::string environment(const char* name)
{
    // Asking with a null buffer returns the size needed, terminator included; zero (unset) gives
    // "".
    const DWORD size = ::GetEnvironmentVariableW(toWide(name).c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    // The second call returns the characters copied without the terminator, so for "true" the
    // buffer of 5 shrinks to 4.
    value.resize(::GetEnvironmentVariableW(toWide(name).c_str(), value.data(), size));
    return toUtf8(value);
}

bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // The check looks for an export named wine_get_version in ntdll.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    // CREATE_ALWAYS truncates any existing file before writing.
    const File file(path, GENERIC_WRITE, CREATE_ALWAYS);
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size())
        failed("cannot write", path);
}

std::string readFile(const std::string& path)
{
    const File file(path, GENERIC_READ, OPEN_EXISTING);
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    // Reads until ReadFile fails or returns zero bytes; a failure part way returns what was read
    // without throwing.
    while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

void makeFolder(const std::string& path)
{
    if (!::CreateDirectoryW(wide(path).c_str(), nullptr))
        failed("cannot create", path);
}

void setAttributes(const std::string& path, unsigned long attributes)
{
    if (!::SetFileAttributesW(wide(path).c_str(), attributes))
        failed("cannot set the attributes of", path);
}

unsigned long attributesOf(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        failed("cannot query", path);
    return attributes;
}

bool exists(const std::string& path)
{
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    // "*" is appended directly, so `folder` must end with a backslash; a folder that cannot be
    // searched yields an empty list.
    const HANDLE found = ::FindFirstFileW(wide(folder + "*").c_str(), &data);
    if (found == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name));
    } while (::FindNextFileW(found, &data));
    ::FindClose(found);
    std::sort(names.begin(), names.end());
    return names;
}

std::uint64_t modificationTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data))
        failed("cannot query", path);
    // The two halves join into one 64-bit count, high part shifted up 32 bits.
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

void setModificationTime(const std::string& path, std::uint64_t fileTime)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets the same call open a folder as well as a file.
    const File file(path, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    if (!::SetFileTime(file.get(), nullptr, nullptr, &time))
        failed("cannot set the time of", path);
}

ScratchFolder::ScratchFolder(const std::string& parent)
{
    std::string base = parent;
    if (base.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        base = toUtf8(temp);
    }
    if (base.back() != '\\')
        base += '\\';
    // Shared by every ScratchFolder in the process; with the process id, the first folder is named
    // like velloran-test-<pid>-1\.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        m_path = base + "velloran-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++counter) + "\\";
        if (::CreateDirectoryW(wide(m_path).c_str(), nullptr))
            return;
        // A name already taken moves on to the next counter value; any other error throws.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            failed("cannot create", m_path);
    }
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Errors are collected in `ignored` so the destructor never throws; the prefixed path also
    // removes names kept by \\?\.
    std::filesystem::remove_all(std::filesystem::path(wide(m_path)), ignored);
}

std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096 * 13) & 0xff);
    return bytes;
}

}  // namespace velloran::test
