#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velloran::test {

// Why real-media tests cannot run here, or nothing when they can: /dev/fuse must open for
// reading and writing, and fusermount (or fusermount3), fuseiso and xorriso must be on PATH.
std::optional<std::string> fuseUnavailableReason();

bool fuseUsable();

// Why `program` cannot be run here (it is not on PATH), or nothing when it can.
std::optional<std::string> programUnavailableReason(std::string_view program);

// True under CI=true, where a test that cannot run must fail rather than skip.
bool skipIsFailure();

}  // namespace velloran::test

// Skips the current test with the one line `whyNot` (an optional string) holds, or fails it under
// CI=true; nothing when it is empty. Use at the top of a test body or SetUp().
#define VELLORAN_SKIP_UNLESS_AVAILABLE(whyNot)                                                     \
    do {                                                                                           \
        if (auto velloranWhyNot = (whyNot)) {                                                      \
            if (::velloran::test::skipIsFailure())                                                 \
                FAIL() << *velloranWhyNot << " (CI=true: this test may not be skipped)";           \
            GTEST_SKIP() << *velloranWhyNot;                                                       \
        }                                                                                          \
    } while (false)

// For tests that mount images with FUSE.
#define VELLORAN_REQUIRE_FUSE()                                                                    \
    VELLORAN_SKIP_UNLESS_AVAILABLE(::velloran::test::fuseUnavailableReason())

// For tests that run one program, such as xorriso to build an image they never mount.
#define VELLORAN_REQUIRE_PROGRAM(program)                                                          \
    VELLORAN_SKIP_UNLESS_AVAILABLE(::velloran::test::programUnavailableReason(program))
