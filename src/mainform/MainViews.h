#pragma once

#include "check/RunViews.h"
#include "platform/WindowServices.h"

namespace velloran {

// The views of the main window that the logic writes to: the drive list and the window itself,
// and the views that a check run writes to.
struct MainViews {
    Window& window;
    ListBox& driveList;
    RunViews run;
};

}  // namespace velloran
