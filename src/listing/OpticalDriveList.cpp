#include "listing/OpticalDriveList.h"

#include "platform/PlatformError.h"

namespace velloran {

OpticalDriveList::OpticalDriveList(RunState& state, ListBox& list1, FileServices& files)
    : m_state(state), m_list1(list1), m_files(files)
{
}

void OpticalDriveList::drive_set()
{
    std::vector<DriveInfo> drives;
    try {
        drives = m_files.drives();
    } catch (const PlatformError&) {
        // No drive can be listed: the list stays as it is and no root is chosen.
    }
    for (const DriveInfo& drive : drives) {
        if (drive.type != DriveTypeOptical)
            continue;
        const std::string root = std::string(1, drive.letter) + ":\\";
        std::string label;
        try {
            label = m_files.firstEntry(root, MaskVolumeLabel);
        } catch (const PlatformError&) {
            // A drive without a readable disc is listed with its root alone.
        }
        m_list1.addItem(root + label);
    }
    if (m_list1.count() > 0)
        m_list1.select(0);
}

void OpticalDriveList::refresh()
{
    m_list1.clear();
    drive_set();
}

void OpticalDriveList::List1_Click()
{
    m_state.FolderList[1] = m_list1.selectedText().substr(0, 3);
}

}  // namespace velloran
