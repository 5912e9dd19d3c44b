#include "StallingFileServices.h"

#include <chrono>

namespace velloran::bench {

StallingFileServices::StallingFileServices(FileServices& inner, std::string stuckRead,
                                           std::string stuckCopy)
    : ForwardingFileServices(inner), m_stuckRead(std::move(stuckRead)),
      m_stuckCopy(std::move(stuckCopy))
{}

void StallingFileServices::release()
{
    {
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

void StallingFileServices::hang()
{
    std::unique_lock lock(m_mutex);
    // Bounded only so that a broken benchmark ends.
    m_released.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
}

void StallingFileServices::open(const std::string& path)
{
    inner().open(path);
    m_open = path;
}

void StallingFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (m_open == m_stuckRead)
        hang();
    inner().read(offset, buffer, count);
}

void StallingFileServices::close()
{
    inner().close();
    m_open.clear();
}

void StallingFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                    bool overwrite)
{
    if (source == m_stuckCopy)
        hang();
    inner().copyFile(source, destFolder, overwrite);
}

void StallingFileServices::cancelCopy() noexcept
{
    {
        std::lock_guard lock(m_mutex);
        m_copyCancelled = true;
    }
    inner().cancelCopy();
}

}  // namespace velloran::bench
