/*
 * Decides whether FUSE tests can run here, and why not if they cannot. The probe runs once per
 * process; per-program checks go through findProgram each call.
 */
#include "support/FuseAvailability.h"

#include "support/Command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velloran::test {
namespace {

std::optional<std::string> probe()
{
    // The device is opened only to test access, then closed at once.
    int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("FUSE is not usable: cannot open /dev/fuse: ") + std::strerror(errno);
    ::close(fd);
    if (!findProgram("fusermount") && !findProgram("fusermount3"))
        return std::string(
            "FUSE is not usable: neither fusermount nor fusermount3 is on PATH (package fuse3)");
    // Only the first missing tool is reported, fuseiso before xorriso.
    for (const char* tool : {"fuseiso", "xorriso"}) {
        if (auto reason = programUnavailableReason(tool))
            return *reason + " (package " + tool + ")";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> fuseUnavailableReason()
{
    // A function-local static, so probe runs on the first call only; later changes to PATH or
    // /dev/fuse are not seen.
    static const std::optional<std::string> reason = probe();
    return reason;
}

bool fuseUsable() { return !fuseUnavailableReason(); }

std::optional<std::string> programUnavailableReason(std::string_view program)
{
    if (findProgram(program))
        return std::nullopt;
    return std::string(program) + " is not on PATH";
}

bool skipIsFailure()
{
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts; "1" or "TRUE" still skip.
    return ci && std::string_view(ci) == "true";
}

}  // namespace velloran::test
