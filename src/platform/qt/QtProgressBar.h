#pragma once

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"

class QProgressBar;

namespace velloran {

// A progress bar taking 0 to 100 with fractions, shown in per mille. QProgressBar repaints at
// once on every change it can show, so the value is applied at most once per frame and only when
// the per-mille integer changes.
class QtProgressBar : public ProgressBar {
public:
    static constexpr int Scale = 1000;

    QtProgressBar(QProgressBar* bar, FrameScheduler& scheduler);

    void setValue(double value) override;

private:
    void flush();

    QProgressBar* m_bar;
    FrameScheduler& m_scheduler;
    int m_pending = 0;
    bool m_dirty = false;
};

}  // namespace velloran
