#pragma once

#include "support/FuseMount.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace velloran::test {

// An ISO 9660 image (Joliet and Rock Ridge names) built from a folder and mounted with fuseiso.
// The mount point's last name is the label, as desktop automounters name it: fuseiso's mount
// shows "fuseiso" as its source, so the label cannot be read from a device.
class DiscImage {
public:
    // The image and the mount point go to a new folder in `workParent` (default $TMPDIR); a test
    // that passes its own TempDir can then find everything it mounted below it. Throws
    // std::runtime_error (with the tool's output) when building or mounting fails.
    explicit DiscImage(const std::filesystem::path& sourceFolder, std::string label = "VELLORAN",
                       const std::filesystem::path& workParent = {});
    ~DiscImage();

    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    const std::string& label() const { return m_label; }
    const std::filesystem::path& imageFile() const { return m_imageFile; }
    const std::filesystem::path& mountPoint() const { return m_mount->mountPoint(); }

    // Unmounts now rather than on destruction; never throws.
    void unmount() noexcept { m_mount->unmount(); }

    // xorriso -as mkisofs -quiet -J -R -V LABEL -o imageFile sourceFolder; throws on failure.
    static void build(const std::filesystem::path& sourceFolder, const std::string& label,
                      const std::filesystem::path& imageFile);

private:
    TempDir m_dir;
    std::string m_label;
    std::filesystem::path m_imageFile;
    std::unique_ptr<FuseMount> m_mount;
};

}  // namespace velloran::test
