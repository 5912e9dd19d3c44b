/*
 * Converts Linux paths to drive-letter form by adding a prefix and turning every '/' into '\'.
 */
#include "support/DrivePaths.h"

#include <algorithm>

namespace velloran::test {

std::string onDiscD(const std::string& relativePath)
{
    // The backslash is always added, so an empty path gives "D:\".
    std::string path = "D:\\" + relativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string onDriveC(const std::filesystem::path& folder)
{
    std::string path = "C:" + folder.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    // The path is never empty, because of the "C:" prefix. "/" already yields "C:\", while
    // "/tmp/x" gains the trailing backslash.
    if (path.back() != '\\')
        path += '\\';
    return path;
}

}  // namespace velloran::test
