#pragma once

#include "platform/WindowServices.h"

namespace velloran {

// The views of the main window that the logic writes to.
struct MainViews {
    Window& window;
    ListBox& List1;
    ListView& ListView1;
    ListView& ListView2;
    ListView& ListView3;
    Label& Label1;
    Label& Label2;
    Label& Label4;
    ProgressBar& ProgressBar1;
    ProgressBar& ProgressBar2;
    ProgressBar& ProgressBar3;
    TextBox& Text1;
    Button& Command1;
    Button& Command4;
};

}  // namespace velloran
