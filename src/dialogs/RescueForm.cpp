#include "dialogs/RescueForm.h"

#include "dialogs/RescueFolderRule.h"
#include "platform/PlatformError.h"

namespace velloran {

RescueForm::RescueForm(Settings& settings, const RescueFormViews& views, DriveCatalogue& files,
                       MessageBox& messages, Window& mainWindow)
    : m_settings(settings), m_views(views), m_files(files), m_messages(messages),
      m_mainWindow(mainWindow)
{
    m_views.driveCombo.setChangeHandler([this] { driveChanged(); });
    m_views.folderBrowser.setChangeHandler([this] { folderChanged(); });
}

void RescueForm::load()
{
    m_views.rescueModeBox.setState(m_settings.rescueMode ? 1 : 0);
    m_views.folderEdit.setText(m_settings.rescueFolder);
    m_candidate = m_settings.rescueFolder;
    if (!m_candidate.empty()) {
        try {
            m_views.folderBrowser.setPath(m_settings.rescueFolder);
        } catch (const PlatformError&) {
            // The folder has gone; the box still shows it and OK will check it again.
        }
    }
}

void RescueForm::driveChanged()
{
    const std::string drive = std::string(1, m_views.driveCombo.selectedDrive()) + ":";
    try {
        m_views.folderBrowser.setPath(drive);
    } catch (const PlatformError&) {
        m_messages.show("ドライブの準備ができていません", m_settings.appTitle);
    }
}

void RescueForm::folderChanged()
{
    std::string folder = m_views.folderBrowser.path();
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    m_views.folderEdit.setText(folder);
    m_candidate = folder;
}

void RescueForm::accept()
{
    const int state = m_views.rescueModeBox.state();
    const bool mode = state == 0 ? false : state == 1 ? true : m_settings.rescueMode.load();
    FolderIdentity identity;
    if (mode) {
        const RescueFolderCheck check = checkRescueFolder(m_files, m_candidate);
        identity = check.identity;
        if (check.refusal) {
            m_messages.show(*check.refusal, m_settings.appTitle);
            return;
        }
    }
    m_settings.rescueMode = mode;
    if (mode)
        m_settings.rescueIdentity = identity;
    if (!m_candidate.empty())
        m_settings.rescueFolder = m_candidate;
    m_mainWindow.setCaption(mode ? m_settings.appTitle.get() + " - レスキューモード - " +
                                       m_settings.rescueFolder.get()
                                 : m_settings.appTitle.get());
    m_views.window.close();
}

}  // namespace velloran
