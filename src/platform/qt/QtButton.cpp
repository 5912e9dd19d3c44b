/*
 * Forwards the logic's show and hide requests to a wrapped Qt button widget.
 */
#include "platform/qt/QtButton.h"

#include <QAbstractButton>

namespace velloran {

QtButton::QtButton(QAbstractButton* button) : m_button(button) {}

void QtButton::show() { m_button->show(); }

void QtButton::hide() { m_button->hide(); }

}  // namespace velloran
