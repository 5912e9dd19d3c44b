/*
 * Shows a message modally as a plain-text QMessageBox, first applying whatever view work the
 * scheduler still holds.
 */
#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/FrameScheduler.h"

namespace velloran {

QtMessageBox::QtMessageBox(FrameScheduler* scheduler) : m_scheduler(scheduler) {}

void QtMessageBox::show(const std::string& text, const std::string& title)
{
    if (m_scheduler)
        m_scheduler->flush();
    QMessageBox box;
    box.setObjectName(QStringLiteral("messageBox"));
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QString::fromStdString(title));
    // Plain text keeps markup-like characters in the message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setStandardButtons(QMessageBox::Ok);
    // Some styles put a picture on OK; the message has none.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

}  // namespace velloran
