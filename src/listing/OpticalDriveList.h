#pragma once

#include "model/RunState.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The drive list: the optical drives with their volume labels; the selected entry chooses the
// root of the next listing.
class OpticalDriveList {
public:
    OpticalDriveList(RunState& state, ListBox& driveList, DriveCatalogue& files);

    // Appends one entry per optical drive, then selects the first entry; with no entry, no root
    // stays chosen.
    void fillDriveList();
    // The refresh button: empties the list, then fills it anew.
    void refresh();
    // An entry became selected: its first three characters become the root of the next listing.
    void driveSelected();

private:
    RunState& m_state;
    ListBox& m_driveList;
    DriveCatalogue& m_files;
};

}  // namespace velloran
