#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/FileServices.h"

namespace velloran {

// Keeps the window live while the medium is slow, at no cost while it is fast. open() and read()
// run on the calling thread, timed; once one of them takes longer than SlowAfter, they run on a
// worker thread while the calling thread waits in slices of Slice, running the event loop between
// slices. After FastRunToLeave worker operations in a row each shorter than FastBelow, they run
// on the calling thread again. copyFile() always runs on the worker: one copy can take long even
// on a fast medium, so it neither starts nor ends the slow mode. To the logic each call is still
// one step that returns or throws what `inner` did; like a yield, event handlers may run during it.
//
// Every operation is called from one thread, the window's. While an operation is in flight on the
// worker, every call into `inner` holds one mutex, so an operation an event handler starts then
// (drives(), a listing) waits for the worker's operation instead of racing with it. A read(),
// open() or copyFile() made by such a handler does not wait on the worker (which is busy): it runs
// on the calling thread, after the operation in flight, without running events.
class ResponsiveFileServices : public FileServices {
public:
    static constexpr std::chrono::milliseconds SlowAfter{30};  // two frames
    static constexpr std::chrono::milliseconds Slice{15};      // one frame
    static constexpr std::chrono::milliseconds FastBelow{1};
    static constexpr int FastRunToLeave = 256;

    explicit ResponsiveFileServices(FileServices& inner);
    ~ResponsiveFileServices() override;

    ResponsiveFileServices(const ResponsiveFileServices&) = delete;
    ResponsiveFileServices& operator=(const ResponsiveFileServices&) = delete;

    // Whether open() and read() go to the worker now.
    bool slowMode() const noexcept { return m_slow; }
    // Whether the calling thread is waiting for an operation on the worker (running events).
    bool operationInFlight() const noexcept { return m_inFlight; }

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::vector<DriveInfo> drives() override;
    std::int64_t filesInFolder(const std::string& folder) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder,
                  bool overwrite) override;
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;

private:
    using Clock = std::chrono::steady_clock;

    // One operation handed to the worker; it lives on the waiting caller's stack.
    struct Job {
        void (*run)(void* operation) = nullptr;
        void* operation = nullptr;
        Clock::duration took{};
        std::exception_ptr error;
        bool done = false;
    };

    template <class Operation> auto locked(Operation&& operation);
    template <class Operation> void timed(Operation&& operation);
    template <class Operation> void onWorker(Operation&& operation, bool countsForMode);
    void runOnWorker(Job& job);
    void workerLoop();

    FileServices& m_inner;
    std::mutex m_innerMutex;  // held by every call into m_inner while a worker job may run

    // Only the calling thread touches these.
    bool m_slow = false;
    bool m_inFlight = false;
    int m_fastRun = 0;

    std::mutex m_jobMutex;  // guards m_job, m_stopping and the job's done flag
    std::condition_variable m_jobPosted;
    std::condition_variable m_jobDone;
    Job* m_job = nullptr;
    bool m_stopping = false;
    std::thread m_worker;  // started at the first slow operation
};

}  // namespace velloran
