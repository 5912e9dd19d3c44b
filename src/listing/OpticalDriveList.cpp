/*
 * Fills the drive list from a DriveCatalogue on tasks run aside, and writes the selected entry
 * into RunState. ask and openImage both number their question from the shared counter m_asked, and
 * a continuation whose number is no longer the latest does not touch the list. m_answered records
 * the last question shown, so refreshing() holds while the latest one waits. entriesOf builds each
 * entry as root plus label; show selects the entry that starts with a given root, or else the
 * first.
 */
#include "listing/OpticalDriveList.h"

#include <memory>
#include <optional>

#include "platform/PlatformError.h"

namespace velloran {

OpticalDriveList::OpticalDriveList(RunState& state, ListBox& driveList, DriveCatalogue& files)
    : m_state(state), m_driveList(driveList), m_files(files)
{}

// Static and touching only `files`, so it can run aside without reaching the list or the run
// state.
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

void OpticalDriveList::show(const std::vector<std::string>& entries, const std::string& root)
{
    int selected = 0;
    for (const std::string& entry : entries) {
        // This is a prefix match, so root "F:\" selects "F:\IMAGE". The index is the count before
        // the entry is added, which is the row it gets; when several entries match, the last one
        // wins. Without a match, row 0 is selected, even when entries were appended to an earlier
        // list.
        if (!root.empty() && entry.compare(0, root.size(), root) == 0)
            selected = m_driveList.count();
        m_driveList.addItem(entry);
    }
    if (m_driveList.count() > 0)
        m_driveList.select(selected);
    else
        m_state.discRoot.clear();  // a drive no longer listed must not be checked
}

void OpticalDriveList::ask(TaskRunner& tasks, bool emptyFirst)
{
    // Numbers this question so that only the newest continuation fills the list.
    const std::uint64_t number = ++m_asked;
    auto entries = std::make_shared<std::vector<std::string>>();
    tasks.runAside([entries, &files = m_files] { *entries = entriesOf(files); },
                   [this, number, entries, emptyFirst] {
                       // A later refresh has been asked for: its answer is the one shown.
                       if (number != m_asked)
                           return;
                       m_answered = number;
                       // Without emptyFirst the new entries are appended after those already
                       // listed.
                       if (emptyFirst)
                           m_driveList.clear();
                       show(*entries);
                   });
}

void OpticalDriveList::openImage(TaskRunner& tasks, const std::string& file,
                                 std::function<void(const std::string& refusal)> refused)
{
    // Shares m_asked with ask, so a refresh and an image opening supersede one another.
    const std::uint64_t number = ++m_asked;
    struct Answer {
        std::optional<std::string> root;
        std::string refusal;
        std::vector<std::string> entries;
    };
    auto answer = std::make_shared<Answer>();
    tasks.runAside(
        [answer, file, &files = m_files] {
            try {
                answer->root = files.openImage(file);
                // No root and no exception means the file opened but is not a disc image.
                if (!answer->root)
                    answer->refusal = "ISO 9660またはUDFのイメージではありません";
            } catch (const PlatformError& error) {
                answer->refusal =
                    "イメージファイルを開けませんでした (" + std::to_string(error.code()) + ")";
            }
            // The drives are read only after the image is mounted, so its drive is among them.
            if (answer->root)
                answer->entries = entriesOf(files);
        },
        [this, number, answer, refused = std::move(refused)] {
            // A later question's list is the one shown; a refusal is told all the same.
            if (number == m_asked) {
                m_answered = number;
                if (answer->root) {
                    m_driveList.clear();
                    show(answer->entries, *answer->root);
                }
            }
            // A refusal is reported even when a later question has superseded this one.
            if (!answer->root)
                refused(answer->refusal);
        });
}

void OpticalDriveList::driveSelected()
{
    const std::string entry = m_driveList.selectedText();
    // "E:\DISC" gives root "E:\" and label "DISC"; an entry holding only a root gives an empty
    // label.
    m_state.discRoot = entry.substr(0, 3);
    m_state.discLabel = entry.size() > 3 ? entry.substr(3) : std::string();
}

}  // namespace velloran
