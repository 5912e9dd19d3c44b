/*
 * Writes the benchmark's trees with bare system calls: bytes from noise() are written by
 * writeFile() under names made by numbered(), and each generator ends by syncing the file system
 * so the data is on disk before anything is timed. Generators check for interruption as they go,
 * so a stop request ends a long write between files.
 */
#include "TreeGenerator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Interrupt.h"

namespace velloran::bench {

namespace {

[[noreturn]] void failErrno(const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Random bytes, so that no layer below can shortcut zeros or repeats.
std::vector<char> noise(std::size_t size)
{
    std::vector<char> bytes(size);
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // A xorshift step; each byte is the state's top eight bits, so the same size always gives
        // the same bytes.
        b = static_cast<char>(x >> 56);
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<char>& chunk, std::int64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failErrno("cannot create", path);
    std::int64_t left = size;
    // Writes the chunk from its start each time, so content repeats every chunk.size() bytes;
    // partial writes loop, EINTR retries, and a zero return counts as failure. A size of 0 leaves
    // an empty file.
    while (left > 0) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
        const ssize_t n = ::write(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            failErrno("cannot write", path);
        }
        left -= n;
    }
    if (::close(fd) != 0)
        failErrno("cannot close", path);
}

// Dirty pages survive POSIX_FADV_DONTNEED: write everything back so that both the program and
// the baselines really read from the disk.
void flushToDisk(const std::filesystem::path& root)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failErrno("cannot open", root);
    // The descriptor is closed before the result is checked, so a failed flush does not leave it
    // open.
    const int rc = ::syncfs(fd);
    ::close(fd);
    if (rc != 0)
        failErrno("cannot flush", root);
}

std::string numbered(const char* prefix, int n, const char* suffix)
{
    char name[64];
    // Five digits, zero-padded: ("DIR", 3, "") gives "DIR00003".
    std::snprintf(name, sizeof name, "%s%05d%s", prefix, n, suffix);
    return name;
}

}  // namespace

GeneratedTree makeLargeFiles(const std::filesystem::path& root, int files, std::int64_t bytesEach)
{
    std::filesystem::create_directories(root);
    const std::vector<char> chunk = noise(1 << 20);
    GeneratedTree tree;
    for (int i = 1; i <= files; ++i) {
        throwIfInterrupted();
        writeFile(root / numbered("fileMenu", i, ".BIN"), chunk, bytesEach);
        tree.files += 1;
        tree.bytes += bytesEach;
    }
    flushToDisk(root);
    return tree;
}

void makeFailingEntries(const std::filesystem::path& root, int failing)
{
    std::filesystem::create_directories(root);
    const std::vector<char> chunk = noise(1);
    for (int i = 0; i < failing; ++i) {
        if (i % 1000 == 0)
            throwIfInterrupted();
        // The backslash is an ordinary character in a Linux name, so each is a file directly in
        // root.
        writeFile(root / numbered("BAD\\", i + 1, ".TXT"), chunk, 0);
    }
    writeFile(root / "GOOD.TXT", chunk, 1);
    flushToDisk(root);
}

GeneratedTree makeSmallFiles(const std::filesystem::path& root, int files, int folders)
{
    std::filesystem::create_directories(root);
    // At least one folder, so the modulo over folders below never divides by zero.
    folders = std::max(folders, 1);
    const int top = std::min(folders, 10);
    std::vector<std::filesystem::path> all;
    all.reserve(static_cast<std::size_t>(folders));
    for (int t = 0; t < top; ++t)
        all.push_back(root / numbered("DIR", t + 1, ""));
    for (int s = 0; s < folders - top; ++s)
        all.push_back(all[static_cast<std::size_t>(s % top)] / numbered("SUB", s + 1, ""));
    for (const auto& folder : all)
        std::filesystem::create_directory(folder);

    const std::vector<char> chunk = noise(2000);
    GeneratedTree tree;
    tree.folders = folders;
    for (int i = 0; i < files; ++i) {
        if (i % 1000 == 0)
            throwIfInterrupted();
        // Sizes run 1 to 2,000 and fit in one write of the chunk: i = 1 gives 1 + 7919 % 2000 =
        // 1920.
        const std::int64_t size = 1 + (static_cast<std::int64_t>(i) * 7919) % 2000;
        writeFile(all[static_cast<std::size_t>(i % folders)] / numbered("F", i + 1, ".TXT"), chunk,
                  size);
        tree.files += 1;
        tree.bytes += size;
    }
    flushToDisk(root);
    return tree;
}

}  // namespace velloran::bench
