/*
 * Tests programUnavailableReason for bare and slashed names, and checks that the require macro
 * passes when a program is present and fails rather than skips under CI=true. It relies on sh
 * being on PATH and at /bin/sh.
 */
#include "support/FuseAvailability.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velloran::test {
namespace {

TEST(ProgramUnavailableReason, NamesTheProgramMissingFromPath)
{
    // A slashed path that does not exist gets the same "not on PATH" wording as a bare name.
    const struct {
        const char* program;
        std::optional<std::string> reason;
    } cases[] = {
        {"sh", std::nullopt},
        {"/bin/sh", std::nullopt},
        {"velloran-no-such-program", "velloran-no-such-program is not on PATH"},
        {"/nonexistent/sh", "/nonexistent/sh is not on PATH"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programUnavailableReason(c.program), c.reason) << c.program;
}

// The macro returns early only when sh is missing, so SUCCEED is reached here.
TEST(RequireProgram, GoesOnWhenTheProgramIsThere)
{
    VELLORAN_REQUIRE_PROGRAM("sh");
    SUCCEED();
}

TEST(RequireProgram, FailsRatherThanSkipsUnderCi)
{
    // The caller's CI value is saved before being overwritten.
    const char* ci = std::getenv("CI");
    const std::string before = ci ? ci : "";
    ::setenv("CI", "true", 1);
    // EXPECT_FATAL_FAILURE captures the FAIL() inside the macro, so this test passes when that
    // message contains the given text.
    EXPECT_FATAL_FAILURE(
        VELLORAN_REQUIRE_PROGRAM("velloran-no-such-program"),
        "velloran-no-such-program is not on PATH (CI=true: this test may not be skipped)");
    // CI is restored for later tests; if it was unset or empty before, it is now removed.
    if (before.empty())
        ::unsetenv("CI");
    else
        ::setenv("CI", before.c_str(), 1);
}

}  // namespace
}  // namespace velloran::test
