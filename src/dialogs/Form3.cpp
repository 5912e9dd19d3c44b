/*
 * Runs the rescue settings dialog: Form_Load fills the check box, text box and folder list from
 * RescueMode and RescueFolder, drive and folder changes update the candidate folder, and
 * Command1_Click validates it. Settings change only once every check passes; then the main
 * window's caption is set to match and the dialog closes.
 */
#include "dialogs/Form3.h"

#include "platform/PlatformError.h"

namespace velloran {

Form3::Form3(Module1& settings, const Form3Views& views, FileServices& files,
             MessageBox& messages, Window& mainWindow)
    : m_settings(settings), m_views(views), m_files(files), m_messages(messages),
      m_mainWindow(mainWindow)
{
    // The handlers capture this, so the object must stay where it is for as long as the lists can
    // call them.
    m_views.Drive1.setChangeHandler([this] { Drive1_Change(); });
    m_views.Dir1.setChangeHandler([this] { Dir1_Change(); });
}

void Form3::Form_Load()
{
    m_views.Check1.setState(m_settings.RescueMode ? 1 : 0);
    m_views.Text1.setText(m_settings.RescueFolder);
    m_candidate = m_settings.RescueFolder;
    if (!m_settings.RescueFolder.empty()) {
        try {
            m_views.Dir1.setPath(m_settings.RescueFolder);
        } catch (const PlatformError&) {
            // The folder has gone; the box still shows it and OK will check it again.
        }
    }
}

void Form3::Drive1_Change()
{
    const std::string drive = std::string(1, m_views.Drive1.selectedDrive()) + ":";
    try {
        m_views.Dir1.setPath(drive);
    } catch (const PlatformError&) {
        m_messages.show("ドライブの準備ができていません", m_settings.AppTitle);
    }
}

void Form3::Dir1_Change()
{
    std::string folder = m_views.Dir1.path();
    // Adds a trailing backslash, e.g. "C:\rescue" -> "C:\rescue\", so the candidate always ends
    // with a separator.
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    m_views.Text1.setText(folder);
    m_candidate = folder;
}

void Form3::Command1_Click()
{
    const int state = m_views.Check1.state();
    // A state other than 0 or 1 keeps the current RescueMode.
    const bool mode = state == 0 ? false : state == 1 ? true : m_settings.RescueMode;
    if (mode) {
        if (m_candidate.empty()) {
            m_messages.show("退避先フォルダを指定してください", m_settings.AppTitle);
            return;
        }
        // Copies replace files of the same name: only an empty folder is safe to rescue into.
        std::int64_t files = 0;
        try {
            files = m_files.filesInFolder(m_candidate);
        } catch (const PlatformError&) {
            m_messages.show("退避先フォルダを開けません", m_settings.AppTitle);
            return;
        }
        if (files != 0) {
            m_messages.show("空のフォルダを指定してください", m_settings.AppTitle);
            return;
        }
    }
    m_settings.RescueMode = mode;
    // An empty candidate keeps the stored folder; with rescue mode on it has already returned
    // above, so this happens only with the mode off.
    if (!m_candidate.empty())
        m_settings.RescueFolder = m_candidate;
    m_mainWindow.setCaption(mode ? m_settings.AppTitle + " - レスキューモード - " +
                                       m_settings.RescueFolder
                                 : m_settings.AppTitle);
    m_views.window.close();
}

}  // namespace velloran
