#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/FuseAvailability.h"

namespace velloran::test {

// Why read-only loop devices cannot be made here, or nothing when they can: /dev/loop-control
// must open for reading and writing (root) and losetup must be on PATH.
std::optional<std::string> loopUnavailableReason();

// A read-only loop device of 2,048-byte sectors over an image, as an optical drive presents a
// disc; detached when destroyed.
class LoopDevice {
public:
    // Throws std::runtime_error with losetup's output when it cannot be set up.
    explicit LoopDevice(const std::filesystem::path& image);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace velloran::test

// For tests that read a disc image through a loop device.
#define VELLORAN_REQUIRE_LOOP()                                                                    \
    VELLORAN_SKIP_UNLESS_AVAILABLE(::velloran::test::loopUnavailableReason())
