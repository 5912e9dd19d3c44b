/*
 * Tests ResponsiveFileServices, a decorator over FileServices, by wrapping a ScriptedFiles inner
 * service. Its open, read and copyFile calls take scripted delays, gate waits or failures, and
 * record the thread they ran on and whether two calls ever ran at once. A read longer than
 * SlowAfter switches the decorator into slow mode. In slow mode, medium calls run on a worker
 * while the caller's event loop keeps running, which PostedEvent detects. The tests check that
 * failures cross threads unchanged, that a copy runs on the worker even outside slow mode, that a
 * run of FastRunToLeave fast operations ends slow mode, and that calls made from an event wait for
 * the read in flight.
 */
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/qt/ResponsiveFileServices.h"

namespace velloran {
namespace {

using namespace std::chrono_literals;
using Files = ResponsiveFileServices;

// Opens once; another thread can wait for it.
class Gate {
public:
    // Sets the flag under the lock before notifying, so a waiter that checks the predicate between
    // its check and its sleep cannot miss the opening.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    // Gives up after a long while only so that a broken decorator fails instead of hanging.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate makes a wait that starts after open() return at once and ignores spurious
        // wakeups; after 60 s it returns even if the gate is still shut.
        m_opened.wait_for(lock, 60s, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// An inner service whose medium operations follow a script. It records each call with the
// thread it ran on, and whether two calls ever ran at once.
class ScriptedFiles : public FileServices {
public:
    // A default Step has no sleep, no gate and no failure, so medium() uses it as the fast, clean
    // step when the script is empty.
    struct Step {
        std::chrono::milliseconds sleep{0};
        Gate* waitFor = nullptr;  // held until the gate opens, then sleeps
        std::exception_ptr failure;
    };
    static Step taking(std::chrono::milliseconds sleep, Gate* waitFor = nullptr)
    {
        Step step;
        step.sleep = sleep;
        step.waitFor = waitFor;
        return step;
    }
    // make_exception_ptr stores the exception with its static type, so medium() later rethrows a
    // PlatformError as a PlatformError and a logic_error as a logic_error.
    template <class Exception> static Step failing(Exception failure)
    {
        Step step;
        step.failure = std::make_exception_ptr(failure);
        return step;
    }
    struct Call {
        std::string operation;
        std::thread::id thread;
    };

    // One step per read(), open() or copyFile(); none left means fast and clean.
    void script(Step step)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(step);
    }

    std::vector<Call> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Needs at least one recorded call, because back() of an empty vector is undefined.
    std::thread::id lastThread() { return calls().back().thread; }

    bool overlapped()
    {
        std::lock_guard lock(m_mutex);
        return m_overlapped;
    }

    const std::vector<DriveInfo> driveList{{'C', DriveType::Fixed}, {'D', DriveType::Optical}};
    const std::string label = "MYLABEL";

    // Not a medium operation, so it takes no scripted step. The entry failure 84 and listing
    // failure 5 let a test check that the whole structure arrives intact.
    FolderListing listFolder(const std::string& folder) override
    {
        Enter enter(*this, "list " + folder);
        FolderListing listing;
        listing.entries = {{"A.TXT", EntryKind::File, 0}, {"a\\b", EntryKind::Folder, 84}};
        listing.failure = 5;
        return listing;
    }
    std::string volumeLabel(const std::string& root) override
    {
        Enter enter(*this, "label " + root);
        return label;
    }
    std::int64_t fileSize(const std::string&) override { return 0; }
    void open(const std::string& path) override { medium("open " + path); }
    void read(std::int64_t offset, char*, std::int32_t) override
    {
        medium("read " + std::to_string(offset));
    }
    void close() override {}
    std::vector<DriveInfo> drives() override
    {
        Enter enter(*this, "drives");
        return driveList;
    }
    std::int64_t filesInFolder(const std::string&) override { return 0; }
    FolderIdentity folderIdentity(const std::string&) override { return {}; }
    void openRescueFolder(const std::string&, const FolderIdentity&) override {}
    void closeRescueFolder() override {}
    void createFolder(const std::string&) override {}
    void copyFile(const std::string& source, const std::string&, bool) override
    {
        medium("copy " + source);
    }
    void cancelCopy() noexcept override {}
    std::vector<std::string> subfolders(const std::string&) override { return {}; }
    std::string currentFolder(char) override { return {}; }

private:
    // Counts a call as running from construction to destruction, including any gate wait and sleep
    // in medium(). If a second call enters before the first leaves, m_overlapped is set and stays
    // true.
    class Enter {
    public:
        Enter(ScriptedFiles& files, std::string operation) : m_files(files)
        {
            std::lock_guard lock(files.m_mutex);
            if (++files.m_running > 1)
                files.m_overlapped = true;
            // Calls are recorded in the order they start, and each records the thread the inner
            // call itself ran on.
            files.m_calls.push_back({std::move(operation), std::this_thread::get_id()});
        }
        ~Enter()
        {
            std::lock_guard lock(m_files.m_mutex);
            --m_files.m_running;
        }

    private:
        ScriptedFiles& m_files;
    };

    // Takes the next step under the lock, then waits, sleeps and throws outside it, so calls(),
    // overlapped() and any other call stay usable while a step is held. Enter comes first, so the
    // running count also covers a call that throws.
    void medium(std::string operation)
    {
        Enter enter(*this, std::move(operation));
        Step step;
        {
            std::lock_guard lock(m_mutex);
            if (!m_steps.empty()) {
                step = m_steps.front();
                m_steps.pop_front();
            }
        }
        if (step.waitFor)
            step.waitFor->wait();
        // A zero sleep returns at once.
        std::this_thread::sleep_for(step.sleep);
        if (step.failure)
            std::rethrow_exception(step.failure);
    }

    std::mutex m_mutex;
    std::deque<Step> m_steps;
    std::vector<Call> m_calls;
    int m_running = 0;
    bool m_overlapped = false;
};

// Runs `handler` from the event loop, the next time it runs.
class PostedEvent {
public:
    // The zero-interval single shot fires only when a Qt event loop next processes timers. If
    // nothing returns to the loop, `fired` stays false.
    explicit PostedEvent(std::function<void()> handler)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, handler] {
            // Set before the handler runs, so a test reading `fired` right after a blocking call
            // learns whether the event ran during that call.
            fired = true;
            handler();
        });
        m_timer.start(0);
    }

    bool fired = false;

private:
    QTimer m_timer;
};

class ResponsiveFileServicesTest : public ::testing::Test {
protected:
    // Reads one byte into the fixture buffer. The offset only shows up in the recorded name:
    // read(512) records "read 512".
    void read(std::int64_t offset = 0) { files.read(offset, m_buffer, 1); }

    // A read longer than the threshold, on the calling thread.
    void enterSlowMode()
    {
        inner.script(ScriptedFiles::taking(Files::SlowAfter + 10ms));
        read();
        ASSERT_EQ(inner.lastThread(), caller);
        ASSERT_TRUE(files.slowMode());
    }

    // Captured when gtest constructs the fixture, on the thread that also runs the test body.
    const std::thread::id caller = std::this_thread::get_id();
    ScriptedFiles inner;
    // Declared after `inner`, so the decorator is constructed after the service it wraps and
    // destroyed before it.
    Files files{inner};

private:
    char m_buffer[1] = {};
};

TEST_F(ResponsiveFileServicesTest, FastOperationsRunOnTheCallingThread)
{
    files.open("D:\\A.TXT");
    for (int block = 0; block < 20; ++block)
        read(block * 512);

    const auto calls = inner.calls();
    // One open plus 20 reads. The script is empty, so none is slow and all stay on the caller.
    ASSERT_EQ(calls.size(), 21u);
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, caller) << call.operation;
    EXPECT_FALSE(files.slowMode());
}

TEST_F(ResponsiveFileServicesTest, AfterASlowReadReadsRunOnAWorkerWhileEventsRun)
{
    enterSlowMode();

    // The read cannot end before the event ran, so only events run during the wait let it end.
    Gate eventRan;
    PostedEvent event([&] { eventRan.open(); });
    inner.script(ScriptedFiles::taking(0ms, &eventRan));
    read(512);
    // Captured right after read() returns, so a later run of the event loop cannot make the check
    // pass.
    const bool firedDuringRead = event.fired;

    EXPECT_TRUE(firedDuringRead);
    EXPECT_NE(inner.lastThread(), caller);
    // Open is a medium operation too, so it also goes to the worker while slow mode lasts.
    files.open("D:\\B.TXT");
    EXPECT_NE(inner.lastThread(), caller);
    EXPECT_FALSE(inner.overlapped());
}

TEST_F(ResponsiveFileServicesTest, FailuresOnTheWorkerReachTheCallerUnchanged)
{
    struct Case {
        const char* operation;
        std::function<void(Files&)> call;
        int code;
    };
    const std::vector<Case> cases = {
        {"read",
         [](Files& f) {
             char b;
             f.read(0, &b, 1);
         },
         5},
        {"open", [](Files& f) { f.open("D:\\A.TXT"); }, 13},
        {"copyFile", [](Files& f) { f.copyFile("D:\\A.TXT", "C:\\save\\", false); }, 28},
    };
    enterSlowMode();

    for (const Case& c : cases) {
        // One failing step per case, consumed by that case's single call.
        inner.script(ScriptedFiles::failing(PlatformError(c.code)));
        try {
            c.call(files);
            ADD_FAILURE() << c.operation << " did not throw";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), c.code) << c.operation;
        }
        EXPECT_NE(inner.lastThread(), caller) << c.operation;
    }

    // Exceptions other than PlatformError must keep their type and message across the thread: the
    // first catch must not match, the second must.
    inner.script(ScriptedFiles::failing(std::logic_error("not a platform error")));
    try {
        read();
        ADD_FAILURE() << "read did not throw";
    } catch (const PlatformError&) {
        ADD_FAILURE() << "became a PlatformError";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "not a platform error");
    }
}

TEST_F(ResponsiveFileServicesTest, CopiesRunOnTheWorkerAndLeaveTheModeAlone)
{
    // Even a long copy: a big file takes long on a fast medium too.
    inner.script(ScriptedFiles::taking(Files::SlowAfter + 10ms));
    // The copy sleeps past SlowAfter on the worker, yet the next read still runs on the caller, so
    // a copy's time never counts toward slow mode.
    files.copyFile("D:\\A.TXT", "C:\\save\\", true);

    EXPECT_NE(inner.lastThread(), caller);
    EXPECT_FALSE(files.slowMode());
    read();
    EXPECT_EQ(inner.lastThread(), caller);
}

TEST_F(ResponsiveFileServicesTest, SlowModeEndsAfterARunOfFastOperations)
{
    enterSlowMode();
    for (int i = 0; i < 100; ++i)
        read();
    // A slower one starts the run again.
    inner.script(ScriptedFiles::taking(Files::FastBelow + 1ms));
    read();

    // FastRunToLeave - 1 fast reads leave the run one short, so each still goes to the worker and
    // slow mode holds.
    for (int i = 0; i < Files::FastRunToLeave - 1; ++i) {
        read();
        ASSERT_NE(inner.lastThread(), caller) << "fast read " << i;
    }
    EXPECT_TRUE(files.slowMode());
    // The open completes the run: it still runs on the worker, and slow mode ends after it.
    files.open("D:\\A.TXT");
    EXPECT_NE(inner.lastThread(), caller);
    EXPECT_FALSE(files.slowMode());
    read();
    EXPECT_EQ(inner.lastThread(), caller);
}

TEST_F(ResponsiveFileServicesTest, CallsFromAnEventDuringAWorkerReadWaitForIt)
{
    enterSlowMode();

    // The event's calls start while the worker's read still runs: the drive list refreshed, a
    // folder listed.
    Gate eventStarted;
    std::vector<DriveInfo> drives;
    std::string label;
    FolderListing listing;
    PostedEvent event([&] {
        eventStarted.open();
        drives = files.drives();
        label = files.volumeLabel("D:\\");
        listing = files.listFolder("D:\\DOCS\\");
        read(1024);
    });
    inner.script(ScriptedFiles::taking(20ms, &eventStarted));
    read(512);

    ASSERT_TRUE(event.fired);
    ASSERT_EQ(drives.size(), inner.driveList.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, inner.driveList[i].letter);
        EXPECT_EQ(drives[i].type, inner.driveList[i].type);
    }
    EXPECT_EQ(label, inner.label);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[1].name, "a\\b");
    EXPECT_EQ(listing.entries[1].kind, EntryKind::Folder);
    EXPECT_EQ(listing.entries[1].failure, 84);
    EXPECT_EQ(listing.failure, 5);
    // Call order and the overlap flag together show that the event's drives, label, list and read
    // each waited for the worker's read to finish.
    EXPECT_FALSE(inner.overlapped());
    const auto calls = inner.calls();
    const char* const order[] = {"read 0",     "read 512",        "drives",
                                 "label D:\\", "list D:\\DOCS\\", "read 1024"};
    ASSERT_EQ(calls.size(), std::size(order));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, order[i]);
        // Only the read in flight runs on the worker. The nested read does not wait on the busy
        // worker: it runs here, after the read in flight.
        if (i == 1)
            EXPECT_NE(calls[i].thread, caller);
        else
            EXPECT_EQ(calls[i].thread, caller) << calls[i].operation;
    }
}

}  // namespace
}  // namespace velloran
