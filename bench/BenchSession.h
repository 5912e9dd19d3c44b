#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RecordingMessageBox.h"
#include "TimingFileServices.h"
#include "model/Settings.h"
#include "platform/background/BackgroundFileServices.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"
#include "platform/qt/QtWaiter.h"

class QAbstractButton;

namespace velloran {
class MainWindow;
}

namespace velloran::bench {

struct RunTimes {
    double listingSeconds = 0;  // checkButton clicked to the first open
    double checkSeconds = 0;    // the first open to the closing message
    // The longest time the event loop did not run, in the listing and in the check.
    double listingMaxStallMs = 0;
    double checkMaxStallMs = 0;
    std::int32_t files = 0;
    std::int64_t bytesRead = 0;
};

// The real main window, offscreen, with the real Linux services on one folder declared as the
// one optical drive (D:), selected at start-up as on a real machine.
class BenchSession {
public:
    explicit BenchSession(const std::string& discFolder);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // One click on checkButton at `blockSize`. listingOnly: presses Abort as the first file opens,
    // so that only the listing is timed. Throws when the run did not do what it should.
    RunTimes run(std::int32_t blockSize, bool listingOnly);

private:
    FixedDriveSource m_drives;
    LinuxFileServices m_linuxFiles;
    // As the program runs it: every operation on the worker, waited for through the window.
    QtWaiter m_waiter;
    BackgroundFileServices m_backgroundFiles;
    TimingFileServices m_files;
    RecordingMessageBox m_messages;
    Settings m_settings;
    std::unique_ptr<MainWindow> m_window;
    QAbstractButton* m_checkButton = nullptr;
};

}  // namespace velloran::bench
