#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "check/RunContext.h"
#include "listing/OpticalDriveList.h"
#include "mainform/MainViews.h"
#include "mainform/ReadWait.h"
#include "mainform/RunJob.h"
#include "model/RunState.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// The main window's logic: start-up, shutdown and the handlers of its controls and menu. A check
// runs as a RunJob on a thread of its own; this form starts it, asks it to stop, and is told when
// it has ended. Every handler runs on the window's thread.
class MainForm {
public:
    // The services a check run and the drive list use, and where they run.
    struct Services {
        // The run's disc reader and rescue target are made from it for each run.
        FileServices& files;
        // The window's questions about drives, asked aside through `tasks` (safe from any thread).
        DriveCatalogue& catalogue;
        TaskRunner& tasks;
        RunLauncher& launcher;
        // Told of every checkpoint of a run (tests), or null.
        RunCheckpoint* observer = nullptr;
        // What the runs' reads are timed by; null: the steady clock.
        const RunClock* clock = nullptr;
    };

    // Installs the click handler of driveList itself. `views.run` and `messages` are written by
    // the run's thread: the window gives views that reach it safely.
    MainForm(Settings& settings, const MainViews& views, const Services& services,
             MessageBox& messages, DialogHost& dialogs);

    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    void start();
    // The close box or the quit menu item: closes every window; closing is never refused. A run
    // in progress stops at once and shows nothing more.
    void quit();
    void openBlockSizeDialog();
    void openChecksumDialog();
    void openRescueDialog();
    void openAbout();
    void startCheck();
    void refreshDrives();
    // ファイル → イメージファイルを開く...: the disc image `file` (as the file dialog gives it)
    // joins the drive list, selected; a file that is no disc image is told in a message box.
    void openImage(const std::string& file);
    void requestAbort();
    void driveSelected();
    // Called now and then while a run is asked to stop (each frame, each poll): gives up a run
    // that an operation holds (RunJob::giveUpIfHeld) and ends it here.
    void watchRun(std::chrono::steady_clock::time_point now);

    RunState& state() { return m_state; }
    // The context of the current or last run.
    const RunContext& runContext() const;
    bool isRunning() const { return m_running; }
    // Whether the current or last run was aborted.
    bool abortRequested() const { return m_job && m_job->stop().aborted(); }
    // A stop has been asked for and the run has not ended yet.
    bool stopping() const { return m_running && m_job->stop().requested(); }
    // The current run is inside a disc or rescue operation now.
    bool inOperation() const { return m_running && m_job->inOperation(); }
    // The read the drive has held for a while in the current run, if any.
    std::optional<ReadWait> readWait() const;
    // The current run's reads; null when no run goes on.
    const ReadWatch* runReads() const { return m_running ? &m_job->reads() : nullptr; }
    // The trace of the current or last run; null before the first.
    const RunTrace* runTrace() const { return m_job ? &m_job->reads().trace() : nullptr; }
    // A refresh of the drive list is waiting for its answer.
    bool refreshingDrives() const { return m_drives.refreshing(); }

private:
    void runEnded();

    Settings& m_settings;
    MainViews m_views;
    Services m_services;
    MessageBox& m_messages;
    DialogHost& m_dialogs;

    RunState m_state;
    bool m_closing = false;
    bool m_running = false;
    OpticalDriveList m_drives;
    std::shared_ptr<RunJob> m_job;
};

}  // namespace velloran
