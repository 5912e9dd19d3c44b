#include "platform/qt/QtLabel.h"

#include <QLabel>

namespace velloran {

QtLabel::QtLabel(QLabel* label, FrameScheduler& scheduler) : m_label(label), m_scheduler(scheduler)
{
    // File names may hold "<" or "&": show them as they are.
    m_label->setTextFormat(Qt::PlainText);
    m_scheduler.addFlusher([this] { flush(); });
}

void QtLabel::setCaption(const std::string& caption)
{
    m_pending = caption;
    m_dirty = true;
    m_scheduler.requestFlush();
}

void QtLabel::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_label->setText(QString::fromStdString(m_pending));
}

}  // namespace velloran
