/*
 * Compares a produced folder tree with an expected one and reports each difference as a readable
 * line. listTree snapshots both trees into maps keyed by relative path without following links;
 * treeDifferences walks the expected map for missing, retyped, resized, altered or relinked
 * entries, then the actual map for extras. File bytes are compared only when sizes agree. namesIn
 * and readFile serve tests that inspect a single folder or file.
 */
#include "support/TreeCompare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

namespace velloran::test {
namespace {

namespace fs = std::filesystem;

struct Entry {
    fs::file_type type;
    std::uintmax_t size;
};

std::map<std::string, Entry> listTree(const fs::path& root)
{
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // symlink_status describes a link itself, so links are compared as links rather than as
        // what they point to.
        const fs::file_status status = it->symlink_status();
        std::uintmax_t size = status.type() == fs::file_type::regular ? it->file_size() : 0;
        // Relative keys let the same entry in both trees share a key, and the ordered map reports
        // differences in path order.
        entries[it->path().lexically_relative(root).string()] = {status.type(), size};
    }
    return entries;
}

const char* typeName(fs::file_type type)
{
    switch (type) {
    case fs::file_type::regular: return "file";
    case fs::file_type::directory: return "folder";
    case fs::file_type::symlink: return "symbolic link";
    // Sockets, FIFOs, devices and any other type share one name.
    default: return "special file";
    }
}

// Streams both files; the first mismatch or read error, or an empty string.
std::string compareContent(const fs::path& a, const fs::path& b)
{
    std::string message;
    int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fa < 0 || fb < 0) {
        message = std::string("cannot open: ") + std::strerror(errno);
    } else {
        std::string bufA(1 << 16, '\0'), bufB(1 << 16, '\0');
        std::uint64_t offset = 0;
        for (;;) {
            // Both files are read at the same offset each round, 64 KiB at a time.
            ssize_t na = ::pread(fa, bufA.data(), bufA.size(), static_cast<off_t>(offset));
            ssize_t nb = ::pread(fb, bufB.data(), bufB.size(), static_cast<off_t>(offset));
            if (na < 0 || nb < 0) {
                message =
                    "read error near byte " + std::to_string(offset) + ": " + std::strerror(errno);
                break;
            }
            // Only bytes both reads returned are compared; 70,000-byte files typically take rounds
            // of 65,536 and 4,464 bytes, then a round of 0 ends the loop.
            ssize_t common = std::min(na, nb);
            auto mismatch = std::mismatch(bufA.begin(), bufA.begin() + common, bufB.begin());
            if (mismatch.first != bufA.begin() + common) {
                message = "content differs at byte " +
                          std::to_string(offset + (mismatch.first - bufA.begin()));
                break;
            }
            // Equal prefixes but different counts mean one file ended first.
            if (na != nb) {
                message = "length differs after byte " + std::to_string(offset + common);
                break;
            }
            // Here na equals nb, so zero means both files ended together.
            if (na == 0)
                break;
            offset += static_cast<std::uint64_t>(na);
        }
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return message;
}

}  // namespace

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "read " + path.string());
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::vector<std::string> treeDifferences(const fs::path& expected, const fs::path& actual)
{
    std::vector<std::string> differences;
    std::map<std::string, Entry> want, have;
    try {
        want = listTree(expected);
        have = listTree(actual);
    } catch (const fs::filesystem_error& e) {
        // A tree that cannot be listed yields a single difference instead of an exception.
        return {std::string("cannot list: ") + e.what()};
    }
    for (const auto& [name, entry] : want) {
        auto found = have.find(name);
        if (found == have.end()) {
            differences.push_back(name + ": missing");
            continue;
        }
        const Entry& other = found->second;
        if (entry.type != other.type) {
            differences.push_back(name + ": " + typeName(other.type) + " instead of " +
                                  typeName(entry.type));
        } else if (entry.type == fs::file_type::regular) {
            // Contents are read only when sizes match; a size difference is reported alone.
            if (entry.size != other.size)
                differences.push_back(name + ": " + std::to_string(other.size) +
                                      " bytes instead of " + std::to_string(entry.size));
            else if (std::string problem = compareContent(expected / name, actual / name);
                     !problem.empty())
                differences.push_back(name + ": " + problem);
        } else if (entry.type == fs::file_type::symlink) {
            std::error_code ea, eb;
            auto ta = fs::read_symlink(expected / name, ea),
                 tb = fs::read_symlink(actual / name, eb);
            // Targets are compared as text without being resolved, and a link that cannot be read
            // counts as differing.
            if (ea || eb || ta != tb)
                differences.push_back(name + ": link to '" + tb.string() + "' instead of '" +
                                      ta.string() + "'");
        }
    }
    // Second pass: entries present only in actual.
    for (const auto& [name, entry] : have) {
        if (!want.contains(name))
            differences.push_back(name + ": unexpected " + typeName(entry.type));
    }
    // Empty when both trees agree in names, types, sizes, contents and link targets; folders match
    // by presence and type alone.
    return differences;
}

}  // namespace velloran::test
