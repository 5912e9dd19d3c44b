#include "platform/linux/KernelMountWatch.h"

#include <utility>

#include <libmount/libmount.h>

namespace velloran {

KernelMountWatch::KernelMountWatch()
{
    m_monitor = mnt_new_monitor();
    // The epoll descriptor is made here, so that a change from now on is seen.
    if (m_monitor &&
        (mnt_monitor_enable_kernel(m_monitor, 1) != 0 || mnt_monitor_get_fd(m_monitor) < 0)) {
        mnt_unref_monitor(m_monitor);
        m_monitor = nullptr;
    }
}

KernelMountWatch::~KernelMountWatch()
{
    if (m_monitor)
        mnt_unref_monitor(m_monitor);
}

bool KernelMountWatch::changed()
{
    bool any = std::exchange(m_first, false);
    if (!m_monitor)
        return true;
    // Drain every pending event: one reading of the table covers them all.
    for (;;) {
        const int rc = mnt_monitor_next_change(m_monitor, nullptr, nullptr);
        if (rc == 1)
            return any;
        if (rc < 0)
            return true;  // cannot tell: read the table rather than miss a change
        any = true;
    }
}

}  // namespace velloran
