#pragma once

#include "platform/WindowServices.h"

namespace velloran {

// The views of the main window that a check run writes to.
struct RunViews {
    ListView& fileList;
    ListView& errorList;
    ListView& checkedList;
    Label& fileCountLabel;
    Label& byteCountLabel;
    Label& currentFileLabel;
    ProgressBar& filesBar;
    ProgressBar& bytesBar;
    ProgressBar& fileProgressBar;
    TextBox& otherErrorsBox;
    Button& checkButton;
    Button& abortButton;
};

}  // namespace velloran
