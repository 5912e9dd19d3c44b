#include "mainform/RunJob.h"

#include <thread>
#include <type_traits>
#include <utility>

#include "mainform/RunCancelled.h"
#include "platform/OperationAbandoned.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {
// Thrown on the run's thread when an operation returns to a run that was given up meanwhile: it
// leaves the run without touching anything.
struct RunGivenUp {};
}  // namespace

std::atomic<int> RunJob::s_alive{0};

class RunJob::Checkpoint : public RunCheckpoint {
public:
    Checkpoint(const RunStop& stop, RunCheckpoint* observer) : m_stop(stop), m_observer(observer) {}
    void reached() override
    {
        if (m_observer)
            m_observer->reached();
        if (m_stop.closing())
            throw RunCancelled{};
    }

private:
    const RunStop& m_stop;
    RunCheckpoint* m_observer;
};

class RunJob::GuardedReader : public DiscReader {
public:
    GuardedReader(RunJob& job, DiscReader& inner) : m_job(job), m_inner(inner) {}
    FolderListing listFolder(const std::string& folder) override
    {
        return m_job.operation([&] { return m_inner.listFolder(folder); });
    }
    std::int64_t fileSize(const std::string& path) override
    {
        return m_job.operation([&] { return m_inner.fileSize(path); });
    }
    void open(const std::string& path) override
    {
        m_job.operation([&] { m_inner.open(path); });
    }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        m_job.operation([&] { m_inner.read(offset, buffer, count); });
    }
    void close() override
    {
        m_job.operation([&] { m_inner.close(); });
    }
    std::optional<std::int64_t> modifiedTime() override
    {
        return m_job.operation([&] { return m_inner.modifiedTime(); });
    }
    std::optional<std::int64_t> openSize() override
    {
        return m_job.operation([&] { return m_inner.openSize(); });
    }
    std::string discIdentity() override
    {
        return m_job.operation([&] { return m_inner.discIdentity(); });
    }

private:
    RunJob& m_job;
    DiscReader& m_inner;
};

class RunJob::GuardedTarget : public RescueTarget {
public:
    GuardedTarget(RunJob& job, RescueTarget& inner) : m_job(job), m_inner(inner) {}
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override
    {
        m_job.operation([&] { m_inner.openRescueFolder(folder, accepted); });
    }
    void closeRescueFolder() override
    {
        m_job.operation([&] { m_inner.closeRescueFolder(); });
    }
    void createFolder(const std::string& folder) override
    {
        m_job.operation([&] { m_inner.createFolder(folder); });
    }
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override
    {
        copyStep([&] { m_inner.copyFile(source, destFolder, overwrite, written); });
    }
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t size, bool overwrite) override
    {
        return std::make_unique<GuardedWriter>(*this, m_job.operation([&] {
            return m_inner.startCopy(destFolder, name, size, overwrite);
        }));
    }
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) override
    {
        return std::make_unique<GuardedWriter>(
            *this, m_job.operation([&] { return m_inner.reopenCopy(path, size); }));
    }
    std::optional<std::string> readFile(const std::string& path, std::size_t limit) override
    {
        return m_job.operation([&] { return m_inner.readFile(path, limit); });
    }
    std::optional<EntryKind> entryAt(const std::string& path) override
    {
        return m_job.operation([&] { return m_inner.entryAt(path); });
    }
    void writeFile(const std::string& path, const std::string& content) override
    {
        m_job.operation([&] { m_inner.writeFile(path, content); });
    }
    void appendFile(const std::string& path, const std::string& content) override
    {
        m_job.operation([&] { m_inner.appendFile(path, content); });
    }
    void removeFile(const std::string& path) override
    {
        m_job.operation([&] { m_inner.removeFile(path); });
    }
    void digestFile(const std::string& path, Digest& digest) override
    {
        m_job.operation([&] { m_inner.digestFile(path, digest); });
    }
    void cancelCopy() noexcept override { m_inner.cancelCopy(); }

private:
    // The writes of a copy written piece by piece, each one operation as a whole copy is.
    // Dropping an unfinished one is none: it lets go of its own file only, and may not throw.
    class GuardedWriter : public CopyWriter {
    public:
        GuardedWriter(GuardedTarget& target, std::unique_ptr<CopyWriter> inner)
            : m_target(target), m_inner(std::move(inner))
        {}
        void write(std::int64_t offset, const char* data, std::size_t count) override
        {
            m_target.copyStep([&] { m_inner->write(offset, data, count); });
        }
        void finish() override
        {
            m_target.copyStep([&] { m_inner->finish(); });
        }

    private:
        GuardedTarget& m_target;
        std::unique_ptr<CopyWriter> m_inner;
    };

    template <class Body> void copyStep(const Body& body)
    {
        try {
            m_job.operation(body);
        } catch (const PlatformError&) {
            // A copy cancelled for a stop is no failure of the file: the run acts on the stop
            // (its step takes OperationAbandoned, as nothing else here does).
            if (m_job.m_stop.requested())
                throw OperationAbandoned();
            throw;
        }
    }

    RunJob& m_job;
    RescueTarget& m_inner;
};

template <class Body> std::invoke_result_t<Body&> RunJob::operation(Body&& body)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
        operation([&] {
            body();
            return true;
        });
    } else {
        enter();
        std::invoke_result_t<Body&> result{};
        try {
            result = body();
        } catch (...) {
            // An operation that returns to a run given up meanwhile leaves with RunGivenUp.
            leave();
            throw;
        }
        leave();
        return result;
    }
}

RunJob::RunJob(const Settings& settings, RunState& state, const RunViews& views,
               MessageBox& messages, std::unique_ptr<DiscReader> reader,
               std::unique_ptr<RescueTarget> target, std::string discRoot, std::string discLabel,
               RunCheckpoint* observer, const DigestMaker* digests, const RunClock& clock)
    : m_reader(std::move(reader)), m_target(std::move(target)),
      m_guardedReader(std::make_unique<GuardedReader>(*this, *m_reader)),
      m_guardedTarget(std::make_unique<GuardedTarget>(*this, *m_target)),
      m_checkpoint(std::make_unique<Checkpoint>(m_stop, observer)), m_watch(clock),
      m_rescue(settings, *m_guardedTarget, digests),
      m_builder(state, views.fileList, views.otherErrorsBox, *m_guardedReader, messages,
                *m_checkpoint, settings,
                [this](const std::string& folder) { m_rescue.mirrorFolder(folder); }),
      m_run(
          settings, state, views, *m_guardedReader, messages, *m_checkpoint, m_stop,
          std::move(discRoot), std::move(discLabel), [this] { m_builder.listDisc(); }, m_rescue,
          m_watch, digests)
{
    s_alive.fetch_add(1);
}

RunJob::~RunJob() = default;

void RunJob::enter()
{
    // No operation is refused for a stop: the run meets it at its next checkpoint, and an
    // exception of its own here would escape steps that expect only the platform's failures.
    Phase idle = Idle;
    if (!m_phase.compare_exchange_strong(idle, Busy))
        throw RunGivenUp{};
    m_operations.fetch_add(1, std::memory_order_relaxed);
}

void RunJob::leave()
{
    Phase busy = Busy;
    if (!m_phase.compare_exchange_strong(busy, Idle))
        throw RunGivenUp{};
}

void RunJob::run()
{
    struct Alive {
        ~Alive() { s_alive.fetch_sub(1); }
    } alive;
    bool cancelled = false;
    try {
        m_run.run();
    } catch (const RunCancelled&) {
        cancelled = true;
    } catch (const RunGivenUp&) {
        // Given up on: the run was ended elsewhere, and its way out here let go of nothing. What
        // this thread holds is its own alone.
        closeAll();
        return;
    }
    // The watcher may give the run up only while an operation is in progress: from here on it
    // cannot, and what remains is this thread's alone.
    Phase idle = Idle;
    if (!m_phase.compare_exchange_strong(idle, Ended))
        return;
    if (cancelled) {
        // The window has gone: leave no file open and show nothing more. The rescue folder was
        // let go on the way out.
        m_run.cancel();
        try {
            m_reader->close();
        } catch (const PlatformError&) {
        }
    }
}

void RunJob::closeAll() noexcept
{
    try {
        m_reader->close();
    } catch (...) {
    }
    try {
        m_target->closeRescueFolder();
    } catch (...) {
    }
}

void RunJob::requestStop(StopReason reason) noexcept
{
    m_stop.request(reason);
    // A copy in progress gives up at its next read or write, whatever the reason.
    m_target->cancelCopy();
}

bool RunJob::giveUpIfHeld(std::chrono::steady_clock::time_point now)
{
    if (!m_stop.requested() || m_phase.load() != Busy)
        return false;
    if (!m_stop.closing()) {
        const std::uint64_t operations = m_operations.load(std::memory_order_relaxed);
        if (!m_stopSeen || operations != m_operationsAtStop) {
            // Seen now, or the run has moved on to another operation since: time this one.
            m_stopSeen = now;
            m_operationsAtStop = operations;
            return false;
        }
        if (now - *m_stopSeen < GiveUpAfter)
            return false;
    }
    Phase busy = Busy;
    return m_phase.compare_exchange_strong(busy, GivenUp);
}

void RunJob::endInPlace() { m_run.endInPlace(); }

bool RunJob::threadsReturnWithin(std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (threadsAlive() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return threadsAlive() == 0;
}

}  // namespace velloran
