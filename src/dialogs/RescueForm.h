#pragma once

#include <string>

#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

struct RescueFormViews {
    Window& window;
    CheckBox& rescueModeBox;
    DriveCombo& driveCombo;
    FolderBrowser& folderBrowser;
    TextBox& folderEdit;
};

// The rescue settings dialog. Browsing changes only its candidate folder; rescueMode and
// rescueFolder change together, and only by an OK that passes its checks. The folder is checked
// aside (it may stand on a drive that holds every question), and the answer applies what was
// chosen at the click.
class RescueForm {
public:
    // Installs the change handlers of driveCombo and folderBrowser itself. `tasks` must drop
    // its continuations once the dialog has gone.
    RescueForm(Settings& settings, const RescueFormViews& views, DriveCatalogue& files,
               TaskRunner& tasks, MessageBox& messages, Window& mainWindow);

    RescueForm(const RescueForm&) = delete;
    RescueForm& operator=(const RescueForm&) = delete;

    void load();
    void driveChanged();
    void folderChanged();
    // OK. While its folder is being checked, a further OK does nothing.
    void accept();
    // The window is closing, by OK or by the close button: an answer still to come is dropped.
    void closing() { m_closed = true; }

    CheckBox& rescueModeBox() { return m_views.rescueModeBox; }
    const std::string& candidateFolder() const { return m_candidate; }

private:
    void apply(bool mode, const FolderIdentity& identity, const std::string& folder);

    Settings& m_settings;
    RescueFormViews m_views;
    DriveCatalogue& m_files;
    TaskRunner& m_tasks;
    MessageBox& m_messages;
    Window& m_mainWindow;
    std::string m_candidate;
    bool m_checking = false;
    bool m_closed = false;
};

}  // namespace velloran
