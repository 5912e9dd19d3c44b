#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLineNames.h"
#include "platform/windows/DriveSource.h"

namespace velloran {

// The machine's drives as Windows names them, and among the optical drives also every fixed or
// removable drive named on the command line, so that it can be checked as a further drive.
class WindowsCommandLineDrives : public DriveSource, public CommandLineNames {
public:
    explicit WindowsCommandLineDrives(DriveSource& machine);

    // A drive letter ("D", "D:", "D:\") of an optical, fixed or removable drive.
    std::string rootFor(const std::string& argument) override;
    // The root itself is where the drive leads while it holds a volume; its device is that
    // volume's name ("\\?\Volume{...}\") where the system gives one.
    ReportHeader headerFor(const std::string& root) override;
    // As the system completes it ("save" -> "C:\work\save\"); only drive-letter paths.
    std::string drivePathOf(const std::string& path, bool folder) override;

    std::vector<DriveInfo> drives() override;

private:
    DriveSource& m_machine;
    std::mutex m_mutex;
    std::set<char> m_added;  // guarded by m_mutex: the file services ask from several threads
};

}  // namespace velloran
