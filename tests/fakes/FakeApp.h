/*
 * Runs the main form and its dialogs on fake views and services so that a test can drive them and
 * then read one shared log. Each dialog's parts struct builds a fake window and controls, builds
 * the form on them, and hooks the form's closing handler to the window's close hook.
 * FakeDialogHost keeps one parts object per dialog. It builds a new one and runs its load only
 * when none exists or the last one's window is closed. Closing a dialog only closes its window, so
 * a test can still inspect the old parts until the next show replaces them.
 */
#pragma once

#include <functional>
#include <memory>

#include "FakeClock.h"
#include "FakeFileServices.h"
#include "FakeLog.h"
#include "FakeViews.h"
#include "dialogs/BlockSizeForm.h"
#include "dialogs/ChecksumForm.h"
#include "dialogs/RescueForm.h"
#include "mainform/MainForm.h"

namespace velloran::fakes {

struct BlockSizeDialogParts {
    // Members initialize in declaration order, so the window and edit box exist before the form
    // takes them. The form must stay declared after its views.
    BlockSizeDialogParts(Settings& settings, FakeLog* log)
        : window("blockSizeDialog", log), blockSizeEdit("blockSizeDialog.blockSizeEdit", log),
          form(settings, blockSizeEdit, window)
    {
        // The lambda captures this, which holds only because the host keeps the parts behind a
        // unique_ptr and never moves them.
        window.onClose = [this] { form.closing(); };
    }
    FakeWindow window;
    FakeTextBox blockSizeEdit;
    BlockSizeForm form;
};

struct ChecksumDialogParts {
    ChecksumDialogParts(Settings& settings, FakeLog* log)
        : window("checksumDialog", log), discListsBox("checksumDialog.discListsBox", log),
          listEdit("checksumDialog.listEdit", log), form(settings, discListsBox, listEdit, window)
    {
        window.onClose = [this] { form.closing(); };
    }
    FakeWindow window;
    FakeCheckBox discListsBox;
    FakeTextBox listEdit;
    ChecksumForm form;
};

struct RescueDialogParts {
    // Unlike the other two dialogs, the rescue form also shares the app's file, task and message
    // services and the main window.
    RescueDialogParts(Settings& settings, FileServices& files, TaskRunner& tasks,
                      MessageBox& messages, Window& mainWindow, FakeLog* log)
        : window("rescueDialog", log), rescueModeBox("rescueDialog.rescueModeBox", log),
          driveCombo("rescueDialog.driveCombo", log),
          folderBrowser("rescueDialog.folderBrowser", log),
          folderEdit("rescueDialog.folderEdit", log),
          form(settings,
               RescueFormViews{window, rescueModeBox, driveCombo, folderBrowser, folderEdit}, files,
               tasks, messages, mainWindow)
    {
        window.onClose = [this] { form.closing(); };
    }
    FakeWindow window;
    FakeCheckBox rescueModeBox;
    FakeDriveCombo driveCombo;
    FakeFolderBrowser folderBrowser;
    FakeTextBox folderEdit;
    RescueForm form;
    // Only showRescueDialog sets this. Parts built through loadRescueDialog alone start and stay
    // false.
    bool visible = false;
};

// Creates the dialogs with fake views; a closed dialog is created anew at its next opening.
class FakeDialogHost : public DialogHost {
public:
    FakeDialogHost(Settings& settings, FileServices& files, TaskRunner& tasks, MessageBox& messages,
                   Window& mainWindow, FakeLog* log)
        : m_settings(settings), m_files(files), m_tasks(tasks), m_messages(messages),
          m_mainWindow(mainWindow), m_log(log)
    {}

    void showBlockSizeDialog() override
    {
        if (m_log)
            m_log->add("host.showBlockSizeDialog");
        // A second show while the dialog is open neither rebuilds nor reloads it, so values typed
        // into its fake controls survive.
        if (!blockSizeDialog || blockSizeDialog->window.closed) {
            blockSizeDialog = std::make_unique<BlockSizeDialogParts>(m_settings, m_log);
            blockSizeDialog->form.load();
        }
    }
    void showChecksumDialog() override
    {
        if (m_log)
            m_log->add("host.showChecksumDialog");
        if (!checksumDialog || checksumDialog->window.closed) {
            checksumDialog = std::make_unique<ChecksumDialogParts>(m_settings, m_log);
            checksumDialog->form.load();
        }
    }
    void showRescueDialog() override
    {
        if (m_log)
            m_log->add("host.showRescueDialog");
        // Creation is shared with loadRescueDialog. Showing differs only in logging and in marking
        // the parts visible.
        loadRescueDialog();
        rescueDialog->visible = true;
    }
    void showAbout() override
    {
        if (m_log)
            m_log->add("host.showAbout");
        aboutOpen = true;
    }
    // Unlike the show methods, this writes no host entry to the log.
    CheckBox& loadRescueDialog() override
    {
        if (!rescueDialog || rescueDialog->window.closed) {
            rescueDialog = std::make_unique<RescueDialogParts>(m_settings, m_files, m_tasks,
                                                               m_messages, m_mainWindow, m_log);
            if (onCreateRescueDialog)
                onCreateRescueDialog(*rescueDialog);
            rescueDialog->form.load();
        }
        // The reference points into the current parts and dangles once a later load replaces
        // closed parts.
        return rescueDialog->rescueModeBox;
    }
    void closeBlockSizeDialog() override
    {
        if (m_log)
            m_log->add("host.closeBlockSizeDialog");
        // Without a dialog only the log entry remains. An existing one keeps its parts, and its
        // closed window makes the next show rebuild it.
        if (blockSizeDialog)
            blockSizeDialog->window.close();
    }
    void closeChecksumDialog() override
    {
        if (m_log)
            m_log->add("host.closeChecksumDialog");
        if (checksumDialog)
            checksumDialog->window.close();
    }
    void closeRescueDialog() override
    {
        if (m_log)
            m_log->add("host.closeRescueDialog");
        if (rescueDialog)
            rescueDialog->window.close();
    }
    void closeAbout() override
    {
        if (m_log)
            m_log->add("host.closeAbout");
        aboutOpen = false;
    }

    // Runs on each new rescue dialog before its load handler, so that a test can set up the
    // folders its folder list can open.
    std::function<void(RescueDialogParts&)> onCreateRescueDialog;

    std::unique_ptr<BlockSizeDialogParts> blockSizeDialog;
    std::unique_ptr<ChecksumDialogParts> checksumDialog;
    std::unique_ptr<RescueDialogParts> rescueDialog;
    bool aboutOpen = false;

private:
    Settings& m_settings;
    FileServices& m_files;
    TaskRunner& m_tasks;
    MessageBox& m_messages;
    Window& m_mainWindow;
    FakeLog* m_log;
};

// The main window's logic on fakes, with every view and service recording into one log.
struct FakeApp : FakeRunViews {
    FakeApp()
        : FakeRunViews(&log),
          form(settings, MainViews{window, driveList, runViews()},
               MainForm::Services{files, files, tasks, launcher, &checkpoint, &clock}, messages,
               dialogs)
    {
        window.onClose = [this] { form.quit(); };
    }

    // Rescue mode into `folder`, as an OK of the rescue dialog accepts it.
    void acceptRescueFolder(const std::string& folder)
    {
        // Writes the settings directly instead of going through the dialog. The folder must
        // already exist as a folder node, or folderIdentity throws. The lookup is also logged and
        // can meet failures scheduled on the file fake.
        settings.rescueMode = true;
        settings.rescueFolder = folder;
        settings.rescueIdentity = files.folderIdentity(folder);
    }

    FakeLog log;
    Settings settings;
    FakeFileServices files{&log};
    FakeWindow window{"mainWindow", &log};
    FakeListBox driveList{"driveList", &log};
    FakeMessageBox messages{"MsgBox", &log};
    FakeCheckpoint checkpoint{"Checkpoint", &log};
    FakeTasks tasks;
    FakeDialogHost dialogs{settings, files, tasks, messages, window, &log};
    FakeLauncher launcher;
    FakeClock clock;
    // Declared last, so every view, service and the dialog host it refers to is built before it.
    MainForm form;
};

}  // namespace velloran::fakes
