#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "ForwardingFileServices.h"

namespace velloran::bench {

// Forwards to the real services, except that every read of one file and every copy of another
// hang until release(), as a read retrying a bad sector sleeps in the kernel: in the services'
// own reader and target and in those each run is given alike. Only the thread in the read or the
// copy waits. A hung copy ignores cancelCopy() (its read is in the kernel), which it only notes.
class StallingFileServices : public ForwardingFileServices {
public:
    StallingFileServices(FileServices& inner, std::string stuckRead, std::string stuckCopy);

    void release();
    bool copyCancelled();

    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    void copyFile(const std::string& source, const std::string& destFolder,
                  bool overwrite) override;
    void cancelCopy() noexcept override;
    std::unique_ptr<DiscReader> newDiscReader() override;
    std::unique_ptr<RescueTarget> newRescueTarget() override;

private:
    class Reader;
    class Target;

    void hangIf(bool stuck);
    void noteCancel() noexcept;

    const std::string m_stuckRead;
    const std::string m_stuckCopy;
    std::string m_open;  // the services' own reader's
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    bool m_copyCancelled = false;
};

}  // namespace velloran::bench
