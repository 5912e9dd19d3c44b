#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "check/CheckRun.h"
#include "check/RescueCopy.h"
#include "check/RunContext.h"
#include "check/RunViews.h"
#include "listing/FileListBuilder.h"
#include "model/ReadWatch.h"
#include "model/RunClock.h"
#include "model/RunState.h"
#include "model/RunStop.h"
#include "model/Settings.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"

namespace velloran {

// One run of the check, for a thread of its own: the listing, the reads, the error recording and
// the rescue copies, over a disc reader and a rescue target of the run's own. Whoever watches it
// (the window, the command line) asks it to stop. A run held in one operation that may never
// return (a read stuck in the kernel cannot be interrupted) is given up: the watcher ends it in
// its place, and the thread finishes its operation alone; nothing it does afterwards reaches the
// views, the run state or a later run.
class RunJob {
public:
    // After a stop, how long one operation may hold the run before the watcher gives it up: an
    // abort then ends a run on a healthy disc at the next block, as the run itself does.
    static constexpr std::chrono::milliseconds GiveUpAfter{100};

    // observer: told of every checkpoint (tests), or null. clock: what the reads are timed by.
    RunJob(const Settings& settings, RunState& state, const RunViews& views, MessageBox& messages,
           std::unique_ptr<DiscReader> reader, std::unique_ptr<RescueTarget> target,
           std::string discRoot, std::string discLabel, RunCheckpoint* observer,
           const DigestMaker* digests = nullptr, const RunClock& clock = RunClock::steady());
    ~RunJob();
    RunJob(const RunJob&) = delete;
    RunJob& operator=(const RunJob&) = delete;

    // The run, on its own thread.
    void run();

    // The watcher's side, from one other thread.
    void requestStop(StopReason reason) noexcept;
    // Gives the run's thread up when a stop was asked for and one operation has held it since
    // (an abort: for GiveUpAfter; the window closing: at once). True when it did: the caller then
    // ends the run with endInPlace().
    bool giveUpIfHeld(std::chrono::steady_clock::time_point now);
    void endInPlace();

    bool givenUp() const noexcept { return m_phase.load() == GivenUp; }
    // Inside a disc or rescue operation now.
    bool inOperation() const noexcept { return m_phase.load() == Busy; }
    const RunStop& stop() const noexcept { return m_stop; }
    const RunContext& context() const { return m_run.context(); }
    // The run's reads, for watchers on any thread.
    const ReadWatch& reads() const { return m_watch; }

    // How many runs' threads have not yet returned, given up ones included: a program that ends
    // before they have must not wait for them.
    static int threadsAlive() noexcept { return s_alive.load(); }
    // How long an ending program waits for runs' threads still in an operation.
    static constexpr std::chrono::milliseconds ExitWait{200};
    // Waits up to `bound` for every run's thread to return; false when one is still held.
    static bool threadsReturnWithin(std::chrono::milliseconds bound);

private:
    enum Phase { Idle, Busy, GivenUp, Ended };
    class Checkpoint;
    class GuardedReader;
    class GuardedTarget;

    // Around every operation of the reader and the target: the watcher may give the run up only
    // while one is in progress, and an operation given up on ends the thread's part in the run.
    void enter();
    void leave();
    // One operation of the run's reader or target, between enter() and leave().
    template <class Body> std::invoke_result_t<Body&> operation(Body&& body);
    // The run's thread, at its end: closes the file and the rescue folder it may still hold.
    void closeAll() noexcept;

    RunStop m_stop;
    std::atomic<Phase> m_phase{Idle};
    std::atomic<std::uint64_t> m_operations{0};
    // The watcher's: when it first saw the stop held in the operation numbered below.
    std::optional<std::chrono::steady_clock::time_point> m_stopSeen;
    std::uint64_t m_operationsAtStop = 0;

    std::unique_ptr<DiscReader> m_reader;
    std::unique_ptr<RescueTarget> m_target;
    std::unique_ptr<GuardedReader> m_guardedReader;
    std::unique_ptr<GuardedTarget> m_guardedTarget;
    std::unique_ptr<Checkpoint> m_checkpoint;
    ReadWatch m_watch;
    RescueCopy m_rescue;
    FileListBuilder m_builder;
    CheckRun m_run;

    static std::atomic<int> s_alive;
};

}  // namespace velloran
