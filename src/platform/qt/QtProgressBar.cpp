#include "platform/qt/QtProgressBar.h"

#include <cmath>

#include <QProgressBar>

namespace velloran {

QtProgressBar::QtProgressBar(QProgressBar* bar, FrameScheduler& scheduler)
    : m_bar(bar), m_scheduler(scheduler)
{
    m_bar->setRange(0, Scale);
    m_bar->setValue(0);
    // No "%v" and no text: a shown number would force a repaint for every value.
    m_bar->setFormat(QString());
    m_bar->setTextVisible(false);
    m_scheduler.addFlusher([this] { flush(); });
}

void QtProgressBar::setValue(double value)
{
    int perMille = 0;
    if (value > 0)  // also screens out NaN
        // Down, never up: a bar shows full only once the value is 100.
        perMille = value >= 100 ? Scale : static_cast<int>(std::floor(value * Scale / 100));
    m_pending = perMille;
    if (!m_dirty && perMille != m_bar->value()) {
        m_dirty = true;
        m_scheduler.requestFlush();
    }
}

void QtProgressBar::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    if (m_pending != m_bar->value())
        m_bar->setValue(m_pending);
}

}  // namespace velloran
