#pragma once

#include <string>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "shell/Module1.h"

namespace velloran {

struct Form3Views {
    Window& window;
    CheckBox& Check1;
    DriveList& Drive1;
    FolderList& Dir1;
    TextBox& Text1;
};

// The rescue settings dialog. Browsing changes only its candidate folder; RescueMode and
// RescueFolder change together, and only by an OK that passes its checks.
class Form3 {
public:
    // Installs the change handlers of Drive1 and Dir1 itself.
    Form3(Module1& settings, const Form3Views& views, FileServices& files, MessageBox& messages,
          Window& mainWindow);

    Form3(const Form3&) = delete;
    Form3& operator=(const Form3&) = delete;

    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void Command1_Click();

    CheckBox& Check1() { return m_views.Check1; }
    const std::string& candidateFolder() const { return m_candidate; }

private:
    Module1& m_settings;
    Form3Views m_views;
    FileServices& m_files;
    MessageBox& m_messages;
    Window& m_mainWindow;
    std::string m_candidate;
};

}  // namespace velloran
