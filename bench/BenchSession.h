#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "RecordingMessageBox.h"
#include "TimingFileServices.h"
#include "model/RunRecord.h"
#include "model/Settings.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"

class QAbstractButton;

namespace velloran {
class MainForm;
class MainWindow;
}  // namespace velloran

namespace velloran::bench {

struct RunTimes {
    double listingSeconds = 0;        // checkButton clicked to the first open
    double checkSeconds = 0;          // the first open to the closing message
    double lastCloseToMessageMs = 0;  // the last file closed to the closing message
    // The longest time the event loop did not run, in the listing and in the check.
    double listingMaxStallMs = 0;
    double checkMaxStallMs = 0;
    std::int32_t files = 0;
    std::int64_t bytesRead = 0;
    std::int64_t failedReads = 0;
};

// The real main window, offscreen, with the real Linux services on one folder declared as the
// one optical drive (D:), selected at start-up as on a real machine.
class BenchSession {
public:
    // verify: runs verify the files the disc's checksum lists name, as the program does.
    explicit BenchSession(const std::string& discFolder, bool verify = true);
    // The same over any drive, such as a disc's device read sector by sector.
    BenchSession(const OpticalDrive& drive, bool verify);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // One click on checkButton at `blockSize`, then the event loop until the run has ended and
    // the views show all of it. listingOnly: aborts as the first file opens, so that only the
    // listing is timed. Throws when the run did not do what it should.
    // damaged: the disc has bad places, so failures are expected and not every byte is read.
    RunTimes run(std::int32_t blockSize, bool listingOnly, bool damaged = false);
    // The last run's record, as a report would be written from it.
    const RunRecord& lastRun();
    // Opens 読み取りの様子, which then follows every run live.
    void showPicture();
    // Map mode for the runs that follow.
    void setMapMode(bool on) { m_settings.mapMode = on; }

private:
    // For the run's thread at its first open: asks the window to abort, and waits until it has.
    void askAbort();
    // For the window's thread, each millisecond: aborts when the run asked for it.
    void abortIfAsked(MainForm& form);

    FixedDriveSource m_drives;
    // As the program builds it: each run reads through a reader of its own made by the services,
    // and the drive list asks them aside.
    LinuxFileServices m_linuxFiles;
    TimingFileServices m_files;
    RecordingMessageBox m_messages;
    Settings m_settings;
    std::unique_ptr<MainWindow> m_window;
    QAbstractButton* m_checkButton = nullptr;
    std::mutex m_abortMutex;
    std::condition_variable m_aborted;
    bool m_abortAsked = false;  // guarded by m_abortMutex
    bool m_abortDone = false;   // guarded by m_abortMutex
};

}  // namespace velloran::bench
