#pragma once

#include <optional>
#include <string>

namespace velloran::test {

// Why real-media tests cannot run here, or nothing when they can: /dev/fuse must open for
// reading and writing, and fusermount (or fusermount3), fuseiso and xorriso must be on PATH.
std::optional<std::string> fuseUnavailableReason();

bool fuseUsable();

// True under CI=true, where a test that cannot run must fail rather than skip.
bool skipIsFailure();

} // namespace velloran::test

// Skips the current test with one line saying why FUSE cannot be used, or fails it under CI=true.
// Use at the top of a test body or SetUp().
#define VELLORAN_REQUIRE_FUSE()                                                                    \
    do {                                                                                           \
        if (auto velloranWhyNot = ::velloran::test::fuseUnavailableReason()) {                      \
            if (::velloran::test::skipIsFailure())                                                  \
                FAIL() << *velloranWhyNot << " (CI=true: this test may not be skipped)";           \
            GTEST_SKIP() << *velloranWhyNot;                                                       \
        }                                                                                          \
    } while (false)
