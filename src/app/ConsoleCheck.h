#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/CommandLineNames.h"
#include "mainform/MainForm.h"
#include "mainform/ReadWait.h"
#include "model/RunClock.h"
#include "model/RunTrace.h"
#include "model/Settings.h"
#include "model/SpeedMeter.h"
#include "platform/DriveSpeed.h"
#include "platform/FileServices.h"
#include "platform/console/ConsoleControls.h"
#include "platform/console/ConsoleDialogHost.h"
#include "platform/console/ConsoleLabel.h"
#include "platform/console/ConsoleLauncher.h"
#include "platform/console/ConsoleListBox.h"
#include "platform/console/ConsoleListView.h"
#include "platform/console/ConsoleMessages.h"
#include "platform/console/ConsoleProgress.h"
#include "platform/console/ConsoleTasks.h"
#include "platform/console/ConsoleTextBox.h"
#include "platform/console/ConsoleWindow.h"

namespace velloran {

// The command-line check: the main window's own logic (drive list, listing, run, error
// recording, rescue copy) over console views, with Ctrl+C as the abort button. Progress and
// messages go to `progressStream`, reports to `reportStream` or to files.
class ConsoleCheck {
public:
    // The run reads on a thread of its own, so that Ctrl+C acts at once even while a read waits
    // for a damaged disc. `files` answers the drive questions from this thread meanwhile.
    // `clock`: what the reads are timed by; null: the steady clock.
    ConsoleCheck(FileServices& files, CommandLineNames& drives, std::FILE* progressStream,
                 std::FILE* reportStream, const RunClock* clock = nullptr);

    ConsoleCheck(const ConsoleCheck&) = delete;
    ConsoleCheck& operator=(const ConsoleCheck&) = delete;

    // What needs no drive: bad usage, --help, --version, and a closed standard output where
    // something would be written there. The exit status, or nothing when a check or a list of
    // the drives is to follow.
    static std::optional<int> answerWithoutDrives(const CommandLine& line);

    // --check: the exit status.
    int check(const CommandLine& line);
    // --list-drives: the exit status.
    int listDrives();
    // How --picture is drawn: the PNG file's bytes, "" when it cannot be drawn. It is written as
    // a report is. Without it, --picture fails.
    using PicturePainter =
        std::function<std::string(const RunTrace::Snapshot& trace, DiscKind kind)>;
    void setPicturePainter(PicturePainter painter) { m_paintPicture = std::move(painter); }
    // Where --speed goes and each drive's disc kind is asked; without it, --speed is told as not
    // set and speeds are told in MB/s alone.
    void setDriveSpeed(DriveSpeed* speed) { m_driveSpeed = speed; }

private:
    // How often Ctrl+C is looked for while a run goes on.
    static constexpr std::chrono::milliseconds PollEvery{20};

    // The exit status of one drive's check.
    int checkDrive(const std::string& root, const CommandLine& line, bool oneOfSeveral);
    void say(const std::string& text);
    // Leaves with `status` without waiting for an operation stuck on the medium.
    int leave(int status);
    // Until the run started last has ended, acting on Ctrl+C.
    void waitForRun();

    FileServices& m_files;
    CommandLineNames& m_drives;
    std::FILE* m_reportStream;
    Settings m_settings;
    ConsoleProgress m_progress;
    ConsoleMessages m_messages;
    ConsoleWindow m_window;
    ConsoleListBox m_driveList;
    ConsoleListView m_fileList;
    ConsoleListView m_errorList;
    ConsoleListView m_checkedList;
    ConsoleLabel m_fileCountLabel;
    ConsoleLabel m_byteCountLabel;
    ConsoleLabel m_currentFileLabel;
    ConsoleControls m_quiet;
    ConsoleTextBox m_otherErrorsBox;
    ConsoleDialogHost m_dialogs;
    ConsoleTasks m_tasks;
    ConsoleLauncher m_launcher;
    MainForm m_form;
    ReadWaitNotices m_waitNotices;
    PicturePainter m_paintPicture;
    DriveSpeed* m_driveSpeed = nullptr;
    SpeedMeter m_speed;
    DiscKind m_discKind = DiscKind::Unknown;
};

}  // namespace velloran
