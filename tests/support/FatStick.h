#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "support/FuseMount.h"

namespace velloran::test {

// A FAT file system in an image file, mounted read-write through fusefat: a rescue folder
// without O_TMPFILE, or another file system to mount inside one. Needs fusefat and mkfs.vfat
// (VELLORAN_REQUIRE_PROGRAM); throws std::runtime_error when it cannot be made or mounted.
class FatStick {
public:
    // The image and the fusefat log go into `workFolder`; the mount point is created.
    FatStick(const std::filesystem::path& workFolder, const std::filesystem::path& mountPoint,
             std::uintmax_t size = 64 * 1024 * 1024);

    const std::filesystem::path& mountPoint() const { return m_mount->mountPoint(); }
    void unmount() noexcept { m_mount->unmount(); }

private:
    std::unique_ptr<FuseMount> m_mount;
};

}  // namespace velloran::test
