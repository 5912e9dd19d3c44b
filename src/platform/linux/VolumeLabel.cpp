#include "platform/linux/VolumeLabel.h"

#include <optional>

#include <blkid/blkid.h>
#include <sys/stat.h>

namespace velloran {

namespace {

std::optional<std::string> probeLabel(const std::string& device)
{
    // Only probe what can hold a file system; opening a FIFO or a tape could block or rewind.
    // A source that is no absolute path ("fuseiso", "none") names no file at all.
    struct stat st {};
    if (device.empty() || device.front() != '/' || ::stat(device.c_str(), &st) != 0)
        return std::nullopt;
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode))
        return std::nullopt;

    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (!probe)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    std::optional<std::string> label;
    if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        std::size_t length = 0;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value)
            label = std::string(value);
        else
            label = std::string();
    }
    blkid_free_probe(probe);
    return label;
}

}  // namespace

std::string volumeLabel(const OpticalDrive& drive)
{
    if (auto label = probeLabel(drive.device))
        return *label;
    std::string_view mountPoint = drive.mountPoint;
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.remove_suffix(1);
    const std::size_t slash = mountPoint.find_last_of('/');
    return std::string(slash == std::string_view::npos ? mountPoint : mountPoint.substr(slash + 1));
}

}  // namespace velloran
