#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "ForwardingFileServices.h"

namespace velloran::bench {

// Forwards to the real services, except that in the reader and the target each run is given,
// every read of one file and every copy of another hang until release(), as a read retrying a
// bad sector sleeps in the kernel. Only the thread in the read or the copy waits. A hung copy
// ignores cancelCopy() (its read is in the kernel), which it only notes.
class StallingFileServices : public ForwardingFileServices {
public:
    StallingFileServices(FileServices& inner, std::string stuckRead, std::string stuckCopy);

    void release();
    bool copyCancelled();

    std::unique_ptr<DiscReader> newDiscReader() override;
    std::unique_ptr<RescueTarget> newRescueTarget() override;

private:
    class Reader;
    class Target;

    void hangIf(bool stuck);
    void noteCancel() noexcept;

    const std::string m_stuckRead;
    const std::string m_stuckCopy;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    bool m_copyCancelled = false;
};

}  // namespace velloran::bench
