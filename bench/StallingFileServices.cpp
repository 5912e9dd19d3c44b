/*
 * Wraps each reader and rescue target the inner services make, so that reads of one named file and
 * copies of another block on a shared condition variable until release(). Readers and targets keep
 * a reference back to these services and share its mutex, release flag and cancel note, so the
 * services must outlive every reader and target they hand out. Once release() has run, every later
 * stuck read or copy passes straight through, because the flag is never cleared.
 */
#include "StallingFileServices.h"

#include <chrono>

namespace velloran::bench {

class StallingFileServices::Reader : public ForwardingDiscReader {
public:
    Reader(StallingFileServices& stalling, std::unique_ptr<DiscReader> inner)
        : ForwardingDiscReader(std::move(inner)), m_stalling(stalling)
    {}
    void open(const std::string& path) override
    {
        inner().open(path);
        // Remembered so that read() can tell which file it is reading; close() clears it again.
        m_open = path;
    }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        // The empty check keeps an empty stuckRead from matching a reader with nothing open. The
        // hang comes before the forward, so no bytes move until release.
        m_stalling.hangIf(!m_open.empty() && m_open == m_stalling.m_stuckRead);
        inner().read(offset, buffer, count);
    }
    void close() override
    {
        inner().close();
        m_open.clear();
    }

private:
    StallingFileServices& m_stalling;
    std::string m_open;
};

class StallingFileServices::Target : public ForwardingRescueTarget {
public:
    Target(StallingFileServices& stalling, std::unique_ptr<RescueTarget> inner)
        : ForwardingRescueTarget(std::move(inner)), m_stalling(stalling)
    {}
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override
    {
        m_stalling.hangIf(source == m_stalling.m_stuckCopy);
        inner().copyFile(source, destFolder, overwrite, written);
    }
    void cancelCopy() noexcept override
    {
        // Noted before forwarding, so copyCancelled() reports the request even while the copy
        // itself is still hung.
        m_stalling.noteCancel();
        inner().cancelCopy();
    }

private:
    StallingFileServices& m_stalling;
};

StallingFileServices::StallingFileServices(FileServices& inner, std::string stuckRead,
                                           std::string stuckCopy)
    : ForwardingFileServices(inner), m_stuckRead(std::move(stuckRead)),
      m_stuckCopy(std::move(stuckCopy))
{}

void StallingFileServices::release()
{
    {
        // The flag is set under the lock so a waiter cannot miss it between its check and its
        // wait; notifying after unlocking wakes every hung read and copy at once.
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
}

bool StallingFileServices::copyCancelled()
{
    std::lock_guard lock(m_mutex);
    return m_copyCancelled;
}

void StallingFileServices::hangIf(bool stuck)
{
    if (!stuck)
        return;
    std::unique_lock lock(m_mutex);
    // Bounded only so that a broken benchmark ends.
    m_released.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
}

void StallingFileServices::noteCancel() noexcept
{
    std::lock_guard lock(m_mutex);
    m_copyCancelled = true;
}

std::unique_ptr<DiscReader> StallingFileServices::newDiscReader()
{
    return std::make_unique<Reader>(*this, inner().newDiscReader());
}

std::unique_ptr<RescueTarget> StallingFileServices::newRescueTarget()
{
    return std::make_unique<Target>(*this, inner().newRescueTarget());
}

}  // namespace velloran::bench
