/*
 * Builds test trees of folders, files, text files and links below a root, and computes the exact
 * bytes each generated file should hold. Generated content depends only on relative path and byte
 * position: a hash of the path seeds a mixer applied to each 8-byte word index, so fillContent
 * produces any slice without the rest and writeAll streams large files in chunks. writeFile shares
 * writeAll but writes bytes the caller gives.
 */
#include "support/TreeBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velloran::test {
namespace {

// Folds every byte of the path into the 64-bit seed, so content depends on the whole path.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Mixes one 64-bit input, seed ^ word index, into the 8 bytes of that word.
std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

void writeAll(const std::filesystem::path& path, std::string_view relativePath, std::uint64_t size,
              const char* literal)
{
    // O_TRUNC keeps bytes of an older, longer file from surviving at the end.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("create " + path.string() + ": " + std::strerror(errno));
    std::string chunk;
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1 << 20));
        if (literal) {
            // literal is read at offset done, so it must hold size bytes.
            chunk.assign(literal + done, n);
        } else {
            chunk.resize(n);
            TreeBuilder::fillContent(relativePath, done, chunk);
        }
        std::size_t written = 0;
        while (written < n) {
            ssize_t w = ::write(fd, chunk.data() + written, n - written);
            // A write interrupted by a signal is retried, and partial writes loop until the chunk
            // is out.
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                // errno is saved because close may overwrite it.
                int err = errno;
                ::close(fd);
                throw std::runtime_error("write " + path.string() + ": " + std::strerror(err));
            }
            written += static_cast<std::size_t>(w);
        }
        done += n;
    }
    // A failed close is reported as well rather than treated as success.
    if (::close(fd) != 0)
        throw std::runtime_error("close " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

TreeBuilder::TreeBuilder(std::filesystem::path root) : m_root(std::move(root))
{
    std::filesystem::create_directories(m_root);
}

std::filesystem::path TreeBuilder::resolve(std::string_view relativePath) const
{
    std::filesystem::path path = m_root / std::filesystem::path(relativePath);
    std::filesystem::create_directories(path.parent_path());
    return path;
}

std::filesystem::path TreeBuilder::folder(std::string_view relativePath)
{
    std::filesystem::path path = m_root / std::filesystem::path(relativePath);
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path TreeBuilder::file(std::string_view relativePath, std::uint64_t size)
{
    std::filesystem::path path = resolve(relativePath);
    writeAll(path, relativePath, size, nullptr);
    return path;
}

std::filesystem::path TreeBuilder::textFile(std::string_view relativePath, std::string_view content)
{
    std::filesystem::path path = resolve(relativePath);
    writeFile(path, content);
    return path;
}

std::filesystem::path TreeBuilder::symlink(std::string_view relativePath, std::string_view target)
{
    std::filesystem::path path = resolve(relativePath);
    std::filesystem::create_symlink(std::filesystem::path(target), path);
    return path;
}

std::vector<std::string> TreeBuilder::addVariety()
{
    const std::vector<std::pair<std::string, std::uint64_t>> files = {
        {"readme.txt", 1000},
        {"empty.dat", 0},
        {".hidden", 300},
        {"with space/file name 2.txt", 513},
        {"日本語フォルダ/資料 ファイル.txt", 4096},
        {"日本語フォルダ/.隠しファイル", 1},
        {"nested/a/b/c/deep.bin", 2049},
    };
    std::vector<std::string> written;
    for (const auto& [name, size] : files) {
        file(name, size);
        written.push_back(name);
    }
    folder("nested/a/empty folder");
    return written;
}

void TreeBuilder::fillContent(std::string_view relativePath, std::uint64_t offset,
                              std::span<char> out)
{
    const std::uint64_t seed = fnv1a(relativePath);
    std::size_t i = 0;
    while (i < out.size()) {
        const std::uint64_t position = offset + i;
        // Position 13, for example, is byte 5 of word 1: that word comes from seed ^ 1 and its
        // bytes are taken lowest first, so a slice starting at offset 13 matches bytes 13 onward
        // of a whole-file fill.
        const std::uint64_t word = splitmix(seed ^ (position / 8));
        // Starts mid-word when the position is not a multiple of 8, and stops early once out is
        // full.
        for (std::uint64_t byte = position % 8; byte < 8 && i < out.size(); ++byte, ++i)
            out[i] = static_cast<char>(word >> (8 * byte));
    }
}

std::string TreeBuilder::expectedContent(std::string_view relativePath, std::uint64_t size)
{
    std::string content(size, '\0');
    fillContent(relativePath, 0, content);
    return content;
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    writeAll(path, {}, content.size(), content.data());
}

}  // namespace velloran::test
