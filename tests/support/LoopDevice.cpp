#include "support/LoopDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/Command.h"

namespace velloran::test {

std::optional<std::string> loopUnavailableReason()
{
    const int fd = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("loop devices cannot be made: /dev/loop-control: ") +
               std::strerror(errno);
    ::close(fd);
    if (auto reason = programUnavailableReason("losetup"))
        return *reason + " (package mount)";
    return std::nullopt;
}

LoopDevice::LoopDevice(const std::filesystem::path& image)
{
    // Direct I/O on the image as well: the loop device then reads it in the reads it is given,
    // not in pages of the cache, so a sector's neighbours do not fail with it.
    const std::vector<std::string> argv = {"losetup", "--read-only",    "--sector-size",
                                           "2048",    "--direct-io=on", "--find",
                                           "--show",  image.string()};
    const CommandResult result = runCommand(argv);
    // The device is the last line; losetup's warnings come before it.
    std::string path = result.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.pop_back();
    path.erase(0, path.find_last_of('\n') + 1);
    if (!result.ok() || path.rfind("/dev/loop", 0) != 0)
        throw std::runtime_error(describeCommand(argv) + ": " + result.output);
    m_path = path;
}

LoopDevice::~LoopDevice() { runCommand({"losetup", "--detach", m_path}); }

}  // namespace velloran::test
