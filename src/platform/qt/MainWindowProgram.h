#pragma once

#include "platform/qt/MainWindow.h"

namespace velloran {

// The program's life around its started main window: runs the event loop until the window closes
// (close box, quit command, or SIGTERM, SIGINT or SIGHUP, which act as the quit command), then
// returns the exit status. When a run's thread is still in an operation (a read sleeping in the
// kernel cannot be interrupted) or a drive question has not come back, it does not return: the
// process ends at once with that status, without waiting for them.
class MainWindowProgram {
public:
    // Waits RunJob::ExitWait at most for a run's thread to finish its operation.
    static int run(MainWindow& window);
};

}  // namespace velloran
