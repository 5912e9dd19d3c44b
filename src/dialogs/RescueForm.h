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
// rescueFolder change together, and only by an OK that passes its checks.
class RescueForm {
public:
    // Installs the change handlers of driveCombo and folderBrowser itself.
    RescueForm(Settings& settings, const RescueFormViews& views, DriveCatalogue& files,
               MessageBox& messages, Window& mainWindow);

    RescueForm(const RescueForm&) = delete;
    RescueForm& operator=(const RescueForm&) = delete;

    void load();
    void driveChanged();
    void folderChanged();
    void accept();

    CheckBox& rescueModeBox() { return m_views.rescueModeBox; }
    const std::string& candidateFolder() const { return m_candidate; }

private:
    Settings& m_settings;
    RescueFormViews m_views;
    DriveCatalogue& m_files;
    MessageBox& m_messages;
    Window& m_mainWindow;
    std::string m_candidate;
};

}  // namespace velloran
