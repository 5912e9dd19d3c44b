#include "TimingFileServices.h"

namespace velloran::bench {

TimingFileServices::TimingFileServices(FileServices& inner) : ForwardingFileServices(inner) {}

void TimingFileServices::reset(std::function<void()> afterFirstOpen)
{
    m_afterFirstOpen = std::move(afterFirstOpen);
    m_firstOpen.reset();
    m_opens = 0;
    m_bytesRead = 0;
}

void TimingFileServices::open(const std::string& path)
{
    m_opens += 1;
    if (m_firstOpen) {
        inner().open(path);
        return;
    }
    m_firstOpen = Clock::now();
    // The hook runs even when the open fails, so that a listing-only run always stops here.
    try {
        inner().open(path);
    } catch (...) {
        if (m_afterFirstOpen)
            m_afterFirstOpen();
        throw;
    }
    if (m_afterFirstOpen)
        m_afterFirstOpen();
}

void TimingFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    inner().read(offset, buffer, count);
    m_bytesRead += count;
}

}  // namespace velloran::bench
