/*
 * Each reader handed out reports back here: opens go through timedOpen(), successful reads add to
 * the byte count, failed ones to the failure count, and closes stamp the time. reset() clears all
 * of it and sets the hook for the next run.
 */
#include "TimingFileServices.h"

namespace velloran::bench {

class TimingFileServices::Reader : public ForwardingDiscReader {
public:
    Reader(TimingFileServices& timing, std::unique_ptr<DiscReader> inner)
        : ForwardingDiscReader(std::move(inner)), m_timing(timing)
    {}
    void open(const std::string& path) override { m_timing.timedOpen(inner(), path); }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        try {
            inner().read(offset, buffer, count);
        } catch (...) {
            m_timing.m_failedReads += 1;
            throw;
        }
        // Reached only when the read returned, so a failed read adds no bytes.
        m_timing.m_bytesRead += count;
    }
    void close() override
    {
        inner().close();
        m_timing.m_lastClose = Clock::now();
    }

private:
    TimingFileServices& m_timing;
};

TimingFileServices::TimingFileServices(FileServices& inner) : ForwardingFileServices(inner) {}

void TimingFileServices::reset(std::function<void()> afterFirstOpen)
{
    m_afterFirstOpen = std::move(afterFirstOpen);
    m_firstOpen.reset();
    m_lastClose.reset();
    m_opens = 0;
    m_bytesRead = 0;
    m_failedReads = 0;
}

std::unique_ptr<DiscReader> TimingFileServices::newDiscReader()
{
    return std::make_unique<Reader>(*this, inner().newDiscReader());
}

void TimingFileServices::timedOpen(DiscReader& reader, const std::string& path)
{
    // Counted before the open, so a failing open is counted too.
    m_opens += 1;
    if (m_firstOpen) {
        reader.open(path);
        return;
    }
    // Stamped before the open, so firstOpen() is when the first open began; the hook runs only for
    // this open until the next reset().
    m_firstOpen = Clock::now();
    // The hook runs even when the open fails, so that a listing-only run always stops here.
    try {
        reader.open(path);
    } catch (...) {
        if (m_afterFirstOpen)
            m_afterFirstOpen();
        throw;
    }
    if (m_afterFirstOpen)
        m_afterFirstOpen();
}

}  // namespace velloran::bench
