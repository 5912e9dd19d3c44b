#include "listing/OpticalDriveList.h"

#include "platform/PlatformError.h"

namespace velloran {

OpticalDriveList::OpticalDriveList(RunState& state, ListBox& driveList, DriveCatalogue& files)
    : m_state(state), m_driveList(driveList), m_files(files)
{}

void OpticalDriveList::fillDriveList()
{
    std::vector<DriveInfo> drives;
    try {
        drives = m_files.drives();
    } catch (const PlatformError&) {
        // No drive can be listed: the list stays as it is and no root is chosen.
    }
    for (const DriveInfo& drive : drives) {
        if (drive.type != DriveType::Optical)
            continue;
        const std::string root = std::string(1, drive.letter) + ":\\";
        std::string label;
        try {
            label = m_files.volumeLabel(root);
        } catch (const PlatformError&) {
            // A drive without a readable disc is listed with its root alone.
        }
        m_driveList.addItem(root + label);
    }
    if (m_driveList.count() > 0)
        m_driveList.select(0);
    else
        m_state.discRoot.clear();  // a drive no longer listed must not be checked
}

void OpticalDriveList::refresh()
{
    m_driveList.clear();
    fillDriveList();
}

void OpticalDriveList::driveSelected()
{
    const std::string entry = m_driveList.selectedText();
    m_state.discRoot = entry.substr(0, 3);
    m_state.discLabel = entry.size() > 3 ? entry.substr(3) : std::string();
}

}  // namespace velloran
