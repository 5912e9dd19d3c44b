#pragma once

#include "platform/background/BackgroundFileServices.h"
#include "platform/background/Waiter.h"

namespace velloran {

class MainWindow;

// Waits for a file operation the window's way: its events run once a slice, and the wait is
// given up when the main window's form says so (the run was aborted, or the window is closing).
class QtWaiter : public Waiter {
public:
    void whileWaiting() override;
    bool abandonWait() override;
    void readingAhead() override;

    // Wires `window` and `files` together: the form decides when waits are given up, the
    // window's close shuts `files` down (no read or write starts after it), and the window
    // paints while the worker reads ahead.
    void attach(MainWindow& window, BackgroundFileServices& files);

private:
    MainWindow* m_window = nullptr;  // none until attached: nothing given up, nothing painted
};

}  // namespace velloran
