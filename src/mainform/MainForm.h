#pragma once

#include "check/CheckRun.h"
#include "check/RescueCopy.h"
#include "check/RunContext.h"
#include "listing/FileListBuilder.h"
#include "listing/OpticalDriveList.h"
#include "mainform/MainViews.h"
#include "model/RunState.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The main window's logic: start-up, shutdown and the handlers of its controls and menu.
class MainForm {
public:
    // Installs the click handler of driveList itself. catalogue: the window's questions about
    // drives, asked aside through `tasks` (safe to call from any thread).
    MainForm(Settings& settings, const MainViews& views, FileServices& files, MessageBox& messages,
             EventYield& yield, DialogHost& dialogs, DriveCatalogue& catalogue, TaskRunner& tasks);

    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    void start();
    // The close box or the quit menu item: closes every window; closing is never refused.
    void quit();
    void openBlockSizeDialog();
    void openRescueDialog();
    void openAbout();
    void startCheck();
    void refreshDrives();
    void requestAbort();
    void driveSelected();

    RunState& state() { return m_state; }
    const RunContext& runContext() const { return m_run.context(); }
    bool isRunning() const { return m_running; }
    // A refresh of the drive list is waiting for its answer.
    bool refreshingDrives() const { return m_drives.refreshing(); }
    // Whether a file operation still running should be given up: the window is closing, or the
    // run has been aborted.
    bool abandonsWaits() const { return m_closing || (m_running && m_state.abortRequested); }

private:
    // Passes yields through and stops a run once the window has gone.
    class RunYield : public EventYield {
    public:
        RunYield(EventYield& inner, const bool& closing) : m_inner(inner), m_closing(closing) {}
        void yield() override;

    private:
        EventYield& m_inner;
        const bool& m_closing;
    };

    Settings& m_settings;
    MainViews m_views;
    FileServices& m_files;
    MessageBox& m_messages;
    DialogHost& m_dialogs;
    TaskRunner& m_tasks;

    RunState m_state;
    bool m_closing = false;
    bool m_running = false;
    RunYield m_yield;
    OpticalDriveList m_drives;
    RescueCopy m_rescue;
    FileListBuilder m_builder;
    CheckRun m_run;
};

}  // namespace velloran
