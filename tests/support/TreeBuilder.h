#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::test {

// Writes test trees below a root. Relative paths use '/' and are UTF-8 bytes. A file's
// content follows from its relative path and size alone, so any copy of it can be checked
// without the original, and a block read from the wrong offset never matches.
class TreeBuilder {
public:
    explicit TreeBuilder(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }

    // Each creates missing parent folders, returns the full path and throws std::runtime_error on
    // failure.
    std::filesystem::path folder(std::string_view relativePath);
    std::filesystem::path file(std::string_view relativePath, std::uint64_t size);
    std::filesystem::path textFile(std::string_view relativePath, std::string_view content);
    std::filesystem::path symlink(std::string_view relativePath, std::string_view target);

    // A small tree with Japanese names, spaces, hidden and zero-byte files, an empty folder and
    // nested folders; returns the relative paths of the files it wrote.
    std::vector<std::string> addVariety();

    // The content of the file `relativePath` at `offset`, `out.size()` bytes of it.
    static void fillContent(std::string_view relativePath, std::uint64_t offset,
                            std::span<char> out);
    static std::string expectedContent(std::string_view relativePath, std::uint64_t size);

private:
    std::filesystem::path resolve(std::string_view relativePath) const;

    std::filesystem::path m_root;
};

// Creates or truncates the file `path` (its folder must exist) and writes `content` to it;
// throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& path, std::string_view content);

}  // namespace velloran::test
