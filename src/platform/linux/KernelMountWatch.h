#pragma once

#include "platform/linux/MountWatch.h"

struct libmnt_monitor;

namespace velloran {

// Watches this process's mount table (/proc/self/mountinfo) through libmount's monitor: one
// non-blocking epoll_wait per question. Without a monitor it answers true every time.
class KernelMountWatch final : public MountWatch {
public:
    KernelMountWatch();
    ~KernelMountWatch() override;
    KernelMountWatch(const KernelMountWatch&) = delete;
    KernelMountWatch& operator=(const KernelMountWatch&) = delete;

    bool changed() override;

private:
    libmnt_monitor* m_monitor = nullptr;
    bool m_first = true;
};

}  // namespace velloran
