#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/RunState.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The drive list: the optical drives with their volume labels; the selected entry chooses the
// root of the next listing.
class OpticalDriveList {
public:
    // files: safe to call from any thread (refresh asks it aside).
    OpticalDriveList(RunState& state, ListBox& driveList, DriveCatalogue& files);

    // Asks for the drives and their labels aside (a disc may hold its label for long); once
    // they are known, appends one entry per optical drive, then selects the first entry; with no
    // entry, no root stays chosen.
    void fillDriveList(TaskRunner& tasks) { ask(tasks, false); }
    // The refresh button: as fillDriveList, but the answer first empties the list. The list
    // stays as it was meanwhile; of refreshes asked one after another, only the last one's
    // answer is shown.
    void refresh(TaskRunner& tasks) { ask(tasks, true); }
    bool refreshing() const { return m_answered != m_asked; }
    // Makes the disc image `file` a drive aside, then shows the list as refresh() does, with the
    // image's entry selected. When the file cannot be opened as a disc the list stays as it is
    // and `refused` runs with what to tell the user.
    void openImage(TaskRunner& tasks, const std::string& file,
                   std::function<void(const std::string& refusal)> refused);
    // An entry became selected: its first three characters become the root of the next listing.
    void driveSelected();

private:
    // One entry per optical drive: its root and its label ("E:\\DISC").
    static std::vector<std::string> entriesOf(DriveCatalogue& files);
    void ask(TaskRunner& tasks, bool emptyFirst);
    // `root`: the entry to select, the first when it is not listed.
    void show(const std::vector<std::string>& entries, const std::string& root = {});

    RunState& m_state;
    ListBox& m_driveList;
    DriveCatalogue& m_files;
    std::uint64_t m_asked = 0;
    std::uint64_t m_answered = 0;
};

}  // namespace velloran
