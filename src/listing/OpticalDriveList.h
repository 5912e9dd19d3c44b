#pragma once

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "shell/RunState.h"

namespace velloran {

// The drive list List1: the optical drives with their volume labels; the selected entry chooses
// the root of the next listing.
class OpticalDriveList {
public:
    OpticalDriveList(RunState& state, ListBox& list1, FileServices& files);

    // Appends one entry per optical drive, then selects the first entry.
    void drive_set();
    // Command3: empties the list, then drive_set.
    void refresh();
    // An entry became selected: FolderList(1) takes its first three characters.
    void List1_Click();

private:
    RunState& m_state;
    ListBox& m_list1;
    FileServices& m_files;
};

}  // namespace velloran
