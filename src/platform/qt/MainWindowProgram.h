#pragma once

#include <chrono>

#include "platform/qt/MainWindow.h"

namespace velloran {

// The program's life around its started main window: runs the event loop until the window closes
// (close box, quit command, or SIGTERM, SIGINT or SIGHUP, which act as the quit command), then
// returns the exit status. When a run's thread is still in an operation (a read sleeping in the
// kernel cannot be interrupted) or a drive question has not come back, it does not return: the
// process ends at once with that status, without waiting for them.
class MainWindowProgram {
public:
    // How long an ending program waits for a run's thread to finish its operation.
    static constexpr std::chrono::milliseconds ExitWait{200};

    static int run(MainWindow& window);
};

}  // namespace velloran
