// rescue_copy_child DISC_FOLDER FILE RESCUE_FOLDER
// One rescue copy over the real Linux services, as a run makes it: DISC_FOLDER is drive D:, the
// rescue folder is opened as the accepted one, then D:\FILE is copied into it. Prints "open" once
// the folder is open and "copied" at the end; a failure prints its code and exits 1. A test kills
// it in the middle of the copy.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/PlatformError.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "support/DrivePaths.h"

int main(int argc, char** argv)
{
    using namespace velloran;
    if (argc != 4) {
        std::fprintf(stderr, "usage: rescue_copy_child DISC_FOLDER FILE RESCUE_FOLDER\n");
        return 2;
    }
    FixedDriveSource drives({OpticalDrive{"disc", argv[1], "", "test"}});
    LinuxFileServices files(drives);
    const std::string rescueFolder = test::onDriveC(std::filesystem::absolute(argv[3]));
    try {
        files.openRescueFolder(rescueFolder, files.folderIdentity(rescueFolder));
        std::printf("open\n");
        std::fflush(stdout);
        files.copyFile(test::onDiscD(argv[2]), rescueFolder, true, nullptr);
        std::printf("copied\n");
    } catch (const PlatformError& error) {
        std::printf("failed %d\n", error.code());
        return 1;
    }
    return 0;
}
