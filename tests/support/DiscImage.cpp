/*
 * Builds an ISO image from a folder with xorriso, then mounts it with fuseiso under a new work
 * folder. Members are built in declaration order, so m_dir exists before m_imageFile and the mount
 * point are derived from it. They are destroyed in reverse, so the mount goes before m_dir.
 */
#include "support/DiscImage.h"

#include "support/Command.h"

#include <stdexcept>

namespace velloran::test {

// Deriving m_imageFile from m_dir is valid only because m_dir is declared first.
DiscImage::DiscImage(const std::filesystem::path& sourceFolder, std::string label,
                     const std::filesystem::path& workParent)
    : m_dir("velloran-disc", workParent), m_label(std::move(label)), m_imageFile(m_dir / "disc.iso")
{
    build(sourceFolder, m_label, m_imageFile);
    // Example: label VELLORAN gives WORKDIR/media/VELLORAN.
    const std::filesystem::path mountPoint = m_dir / "media" / m_label;
    std::filesystem::create_directories(mountPoint);
    // -n: no $HOME/.mtab.fuseiso; -f: stays our child; -s: one thread, so fuseiso's
    // thread safety never matters. Its banner goes to the log, quoted if mounting fails.
    m_mount =
        std::make_unique<FuseMount>(std::vector<std::string>{"fuseiso", "-n", m_imageFile.string(),
                                                             mountPoint.string(), "-f", "-s"},
                                    mountPoint, m_dir / "fuseiso.log");
}

// Defined here so FuseMount is a complete type when the unique_ptr destroys it.
DiscImage::~DiscImage() = default;

void DiscImage::build(const std::filesystem::path& sourceFolder, const std::string& label,
                      const std::filesystem::path& imageFile)
{
    const std::vector<std::string> argv{"xorriso",
                                        "-as",
                                        "mkisofs",
                                        "-quiet",
                                        "-J",
                                        "-R",
                                        "-V",
                                        label,
                                        "-o",
                                        imageFile.string(),
                                        sourceFolder.string()};
    // Uses runCommand's default five-minute timeout; on failure, xorriso's combined output is put
    // in the message.
    CommandResult result = runCommand(argv);
    if (!result.ok())
        throw std::runtime_error(describeCommand(argv) + " failed with exit code " +
                                 std::to_string(result.exitCode) + ":\n" + result.output);
}

}  // namespace velloran::test
