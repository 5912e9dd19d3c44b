#pragma once

#include "platform/WindowServices.h"
#include "platform/console/ConsoleControls.h"

namespace velloran {

// No dialogs on the command line: its options set what the dialogs would.
class ConsoleDialogHost : public DialogHost {
public:
    void showBlockSizeDialog() override {}
    void showChecksumDialog() override {}
    void showRescueDialog() override {}
    void showAbout() override {}
    CheckBox& loadRescueDialog() override { return m_rescueModeBox; }
    void closeBlockSizeDialog() override {}
    void closeChecksumDialog() override {}
    void closeRescueDialog() override {}
    void closeAbout() override {}

private:
    ConsoleControls m_rescueModeBox;
};

}  // namespace velloran
