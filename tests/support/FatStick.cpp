/*
 * Makes an image file of the requested size, formats it FAT with mkfs.vfat, and mounts it
 * read-write in the foreground with fusefat through FuseMount.
 */
#include "support/FatStick.h"

#include <fstream>
#include <stdexcept>

#include "support/Command.h"

namespace velloran::test {

namespace fs = std::filesystem;

FatStick::FatStick(const fs::path& workFolder, const fs::path& mountPoint, std::uintmax_t size)
{
    // Image and log names come from the mount point's last name: mount point /w/stick uses
    // /w/stick.img and /w/stick.log. Two sticks in one work folder therefore need different last
    // names.
    const fs::path image = workFolder / (mountPoint.filename().string() + ".img");
    // Creates or empties the file; resize_file then extends it to the requested size.
    std::ofstream(image).close();
    fs::resize_file(image, size);
    const CommandResult made = runCommand({"mkfs.vfat", image.string()});
    if (!made.ok())
        throw std::runtime_error("mkfs.vfat failed: " + made.output);
    fs::create_directories(mountPoint);
    m_mount = std::make_unique<FuseMount>(
        std::vector<std::string>{"fusefat", "-f", "-o", "rw+", image.string(), mountPoint.string()},
        mountPoint, workFolder / (mountPoint.filename().string() + ".log"));
}

}  // namespace velloran::test
