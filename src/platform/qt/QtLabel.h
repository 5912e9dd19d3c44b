#pragma once

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"

class QLabel;

namespace velloran {

// A label whose caption, rewritten for every file of a run, reaches the widget once per frame.
class QtLabel : public Label {
public:
    QtLabel(QLabel* label, FrameScheduler& scheduler);

    void setCaption(const std::string& caption) override;

private:
    void flush();

    QLabel* m_label;
    FrameScheduler& m_scheduler;
    std::string m_pending;
    bool m_dirty = false;
};

}  // namespace velloran
