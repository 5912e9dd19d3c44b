#pragma once

#include <functional>
#include <memory>

#include "FakeFileServices.h"
#include "FakeLog.h"
#include "FakeViews.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "shell/Form1.h"

namespace velloran::fakes {

struct Form2Parts {
    Form2Parts(Module1& settings, FakeLog* log)
        : window("Form2", log), Text1("Form2.Text1", log), form(settings, Text1, window)
    {
        window.onClose = [this] { form.Form_Unload(); };
    }
    FakeWindow window;
    FakeTextBox Text1;
    Form2 form;
};

struct Form3Parts {
    Form3Parts(Module1& settings, FileServices& files, MessageBox& messages, Window& mainWindow,
               FakeLog* log)
        : window("Form3", log), Check1("Form3.Check1", log), Drive1("Form3.Drive1", log),
          Dir1("Form3.Dir1", log), Text1("Form3.Text1", log),
          form(settings, Form3Views{window, Check1, Drive1, Dir1, Text1}, files, messages,
               mainWindow)
    {
    }
    FakeWindow window;
    FakeCheckBox Check1;
    FakeDriveList Drive1;
    FakeFolderList Dir1;
    FakeTextBox Text1;
    Form3 form;
    bool visible = false;
};

// Creates the dialogs with fake views; a closed dialog is created anew at its next opening.
class FakeDialogHost : public DialogHost {
public:
    FakeDialogHost(Module1& settings, FileServices& files, MessageBox& messages,
                   Window& mainWindow, FakeLog* log)
        : m_settings(settings), m_files(files), m_messages(messages), m_mainWindow(mainWindow),
          m_log(log)
    {
    }

    void showForm2() override
    {
        if (m_log)
            m_log->add("host.showForm2");
        if (!form2 || form2->window.closed) {
            form2 = std::make_unique<Form2Parts>(m_settings, m_log);
            form2->form.Form_Load();
        }
    }
    void showForm3() override
    {
        if (m_log)
            m_log->add("host.showForm3");
        loadForm3();
        form3->visible = true;
    }
    void showAbout() override
    {
        if (m_log)
            m_log->add("host.showAbout");
        aboutOpen = true;
    }
    Form3& loadForm3() override
    {
        if (!form3 || form3->window.closed) {
            form3 = std::make_unique<Form3Parts>(m_settings, m_files, m_messages, m_mainWindow,
                                                 m_log);
            if (onCreateForm3)
                onCreateForm3(*form3);
            form3->form.Form_Load();
        }
        return form3->form;
    }
    void closeForm2() override
    {
        if (m_log)
            m_log->add("host.closeForm2");
        if (form2)
            form2->window.close();
    }
    void closeForm3() override
    {
        if (m_log)
            m_log->add("host.closeForm3");
        if (form3)
            form3->window.close();
    }
    void closeAbout() override
    {
        if (m_log)
            m_log->add("host.closeAbout");
        aboutOpen = false;
    }

    // Runs on each new rescue dialog before its Load, so that a test can set up the folders
    // its folder list can open.
    std::function<void(Form3Parts&)> onCreateForm3;

    std::unique_ptr<Form2Parts> form2;
    std::unique_ptr<Form3Parts> form3;
    bool aboutOpen = false;

private:
    Module1& m_settings;
    FileServices& m_files;
    MessageBox& m_messages;
    Window& m_mainWindow;
    FakeLog* m_log;
};

// The main window's logic on fakes, with every view and service recording into one log.
struct FakeApp {
    FakeApp()
        : form(settings,
               MainViews{window, List1, ListView1, ListView2, ListView3, Label1, Label2, Label4,
                         ProgressBar1, ProgressBar2, ProgressBar3, Text1, Command1, Command4},
               files, messages, yield, dialogs)
    {
        window.onClose = [this] { form.Form_Unload(); };
    }

    FakeLog log;
    Module1 settings;
    FakeFileServices files{&log};
    FakeWindow window{"Form1", &log};
    FakeListBox List1{"List1", &log};
    FakeListView ListView1{"ListView1", &log};
    FakeListView ListView2{"ListView2", &log};
    FakeListView ListView3{"ListView3", &log};
    FakeLabel Label1{"Label1", &log};
    FakeLabel Label2{"Label2", &log};
    FakeLabel Label4{"Label4", &log};
    FakeProgressBar ProgressBar1{"ProgressBar1", &log};
    FakeProgressBar ProgressBar2{"ProgressBar2", &log};
    FakeProgressBar ProgressBar3{"ProgressBar3", &log};
    FakeTextBox Text1{"Text1", &log};
    FakeButton Command1{"Command1", &log, true};
    FakeButton Command4{"Command4", &log, false};
    FakeMessageBox messages{"MsgBox", &log};
    FakeYield yield{"Yield", &log};
    FakeDialogHost dialogs{settings, files, messages, window, &log};
    Form1 form;
};

}  // namespace velloran::fakes
