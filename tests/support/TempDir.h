#pragma once

#include <filesystem>
#include <string_view>

namespace velloran::test {

// A fresh directory, removed with its contents on destruction.
class TempDir {
public:
    // Made in `parent`, or in $TMPDIR (else /tmp) when it is empty; throws std::runtime_error
    // when the directory cannot be made.
    explicit TempDir(std::string_view prefix = "velloran-test",
                     const std::filesystem::path& parent = {});
    // FUSE mounts still inside are lazily unmounted first, so removal never walks into them.
    ~TempDir();

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Canonical, so it compares equal to mount points in /proc/self/mountinfo.
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const
    {
        return m_path / relative;
    }

private:
    void remove() noexcept;

    std::filesystem::path m_path;
};

}  // namespace velloran::test
