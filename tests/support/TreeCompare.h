#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velloran::test {

// The whole file, read with plain read(2); throws std::system_error with the errno on failure.
std::string readFile(const std::filesystem::path& path);

// The names directly in `folder`, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// What differs between two trees, one readable line per difference (missing, extra, kind,
// size, first differing byte, read errors, link targets); empty when they are equal.
// Symbolic links are compared, never followed.
std::vector<std::string> treeDifferences(const std::filesystem::path& expected,
                                         const std::filesystem::path& actual);

}  // namespace velloran::test
