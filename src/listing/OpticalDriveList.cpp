#include "listing/OpticalDriveList.h"

#include <memory>

#include "platform/PlatformError.h"

namespace velloran {

OpticalDriveList::OpticalDriveList(RunState& state, ListBox& driveList, DriveCatalogue& files)
    : m_state(state), m_driveList(driveList), m_files(files)
{}

std::vector<std::string> OpticalDriveList::entriesOf(DriveCatalogue& files)
{
    std::vector<DriveInfo> drives;
    try {
        drives = files.drives();
    } catch (const PlatformError&) {
        // No drive can be listed: the list stays as it is and no root is chosen.
    }
    std::vector<std::string> entries;
    for (const DriveInfo& drive : drives) {
        if (drive.type != DriveType::Optical)
            continue;
        const std::string root = std::string(1, drive.letter) + ":\\";
        std::string label;
        try {
            label = files.volumeLabel(root);
        } catch (const PlatformError&) {
            // A drive without a readable disc is listed with its root alone.
        }
        entries.push_back(root + label);
    }
    return entries;
}

void OpticalDriveList::show(const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        m_driveList.addItem(entry);
    if (m_driveList.count() > 0)
        m_driveList.select(0);
    else
        m_state.discRoot.clear();  // a drive no longer listed must not be checked
}

void OpticalDriveList::ask(TaskRunner& tasks, bool emptyFirst)
{
    const std::uint64_t number = ++m_asked;
    auto entries = std::make_shared<std::vector<std::string>>();
    tasks.runAside([entries, &files = m_files] { *entries = entriesOf(files); },
                   [this, number, entries, emptyFirst] {
                       // A later refresh has been asked for: its answer is the one shown.
                       if (number != m_asked)
                           return;
                       m_answered = number;
                       if (emptyFirst)
                           m_driveList.clear();
                       show(*entries);
                   });
}

void OpticalDriveList::driveSelected()
{
    const std::string entry = m_driveList.selectedText();
    m_state.discRoot = entry.substr(0, 3);
    m_state.discLabel = entry.size() > 3 ? entry.substr(3) : std::string();
}

}  // namespace velloran
