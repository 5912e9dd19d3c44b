#pragma once

#include "platform/background/BackgroundFileServices.h"
#include "platform/qt/MainWindow.h"

namespace velloran {

// The program's life around its started main window: runs the event loop until the window closes
// (close box, quit command, or SIGTERM, SIGINT or SIGHUP, which act as the quit command), then lets
// `files` go. Returns the exit status. When an operation is still stuck on the worker (a read
// sleeping in the kernel cannot be interrupted) it does not return: the process ends at once with
// that status, without waiting for the operation.
class MainWindowProgram {
public:
    static int run(MainWindow& window, BackgroundFileServices& files);
};

}  // namespace velloran
