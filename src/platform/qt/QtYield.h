#pragma once

#include <QElapsedTimer>

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"

namespace velloran {

// The run yields after every file and every block, up to a million times per disc; running the
// event loop each time would cost more than the reading. It runs at most once per frame, so
// input waits at most a frame and is never lost.
class QtYield : public EventYield {
public:
    static constexpr int DefaultFrameMs = 16;

    explicit QtYield(FrameScheduler& scheduler, int frameMs = DefaultFrameMs);

    void yield() override;

private:
    FrameScheduler& m_scheduler;
    int m_frameMs;
    QElapsedTimer m_sinceEvents;
};

}  // namespace velloran
