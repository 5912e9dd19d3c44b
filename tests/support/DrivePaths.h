#pragma once

#include <filesystem>
#include <string>

namespace velloran::test {

// Paths as the program names them, for tests that declare a folder as drive D: or reach one
// through C:.

// "a/b c.txt" -> "D:\a\b c.txt".
std::string onDiscD(const std::string& relativePath);

// A Linux folder as the program names it: "/tmp/x/save/" -> "C:\tmp\x\save\".
std::string onDriveC(const std::filesystem::path& folder);

}  // namespace velloran::test
