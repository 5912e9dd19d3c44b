/*
 * Connects the rescue dialog's views to the settings. Browsing a drive or folder only moves the
 * candidate folder, which is mirrored in the edit box. OK with rescue mode off applies at once.
 * With rescue mode on, the candidate is checked by checkRescueFolder on a task aside, and the
 * continuation either shows the refusal or applies the mode, identity and folder captured at the
 * click. m_checking stops a second OK from acting, and m_closed stops a late answer from acting.
 */
#include "dialogs/RescueForm.h"

#include <memory>

#include "dialogs/RescueFolderRule.h"

namespace velloran {

RescueForm::RescueForm(Settings& settings, const RescueFormViews& views, DriveCatalogue& files,
                       TaskRunner& tasks, MessageBox& messages, Window& mainWindow)
    : m_settings(settings), m_views(views), m_files(files), m_tasks(tasks), m_messages(messages),
      m_mainWindow(mainWindow)
{
    m_views.driveCombo.setChangeHandler([this] { driveChanged(); });
    m_views.folderBrowser.setChangeHandler([this] { folderChanged(); });
}

void RescueForm::load()
{
    // The checkbox shows the stored mode as state 1 or 0.
    m_views.rescueModeBox.setState(m_settings.rescueMode ? 1 : 0);
    m_views.folderEdit.setText(m_settings.rescueFolder);
    m_candidate = m_settings.rescueFolder;
    // A folder that has gone stays in the box, and OK checks it again.
    if (!m_candidate.empty())
        m_views.folderBrowser.setPath(m_candidate, nullptr);
}

void RescueForm::driveChanged()
{
    // Letter 'E' gives "E:". The browser runs the callback when it cannot go there, and the user
    // is then told the drive is not ready.
    const std::string drive = std::string(1, m_views.driveCombo.selectedDrive()) + ":";
    m_views.folderBrowser.setPath(
        drive, [this] { m_messages.show("ドライブの準備ができていません", m_settings.appTitle); });
}

void RescueForm::folderChanged()
{
    std::string folder = m_views.folderBrowser.path();
    // Makes the candidate end in a backslash: "D:\data" becomes "D:\data\", a root such as "D:\"
    // stays as it is, and an empty path becomes "\".
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    m_views.folderEdit.setText(folder);
    m_candidate = folder;
}

void RescueForm::accept()
{
    if (m_checking || m_closed)
        return;
    const int state = m_views.rescueModeBox.state();
    // States 0 and 1 are read as off and on. Any other state of the box keeps the stored mode.
    const bool mode = state == 0 ? false : state == 1 ? true : m_settings.rescueMode.load();
    if (!mode) {
        // Turning rescue mode off needs no folder check and leaves the stored identity as it was.
        apply(false, {}, m_candidate);
        return;
    }
    m_checking = true;
    // The result is shared by the task and its continuation. The folder is captured by value, so
    // browsing during the check changes neither what is checked nor what is applied.
    auto check = std::make_shared<RescueFolderCheck>();
    m_tasks.runAside([check, &files = m_files,
                      folder = m_candidate] { *check = checkRescueFolder(files, folder); },
                     [this, check, folder = m_candidate] {
                         // Cleared before the closed test, so the flag never stays set after an
                         // answer.
                         m_checking = false;
                         if (m_closed)
                             return;
                         if (check->refusal)
                             m_messages.show(*check->refusal, m_settings.appTitle);
                         else
                             apply(true, check->identity, folder);
                     });
}

void RescueForm::apply(bool mode, const FolderIdentity& identity, const std::string& folder)
{
    m_settings.rescueMode = mode;
    if (mode)
        m_settings.rescueIdentity = identity;
    // An empty candidate keeps the stored folder.
    if (!folder.empty())
        m_settings.rescueFolder = folder;
    // The caption reads rescueFolder after the update above, so it names the folder just applied.
    m_mainWindow.setCaption(mode ? m_settings.appTitle.get() + " - レスキューモード - " +
                                       m_settings.rescueFolder.get()
                                 : m_settings.appTitle.get());
    m_views.window.close();
}

}  // namespace velloran
