#include "platform/qt/QtCheckBox.h"

#include <QCheckBox>

namespace velloran {

QtCheckBox::QtCheckBox(QCheckBox* box) : m_box(box)
{
    // The third state is the program's alone: a click by the user leaves it for good.
    QObject::connect(m_box, &QCheckBox::clicked, m_box, [this] { m_box->setTristate(false); });
}

int QtCheckBox::state() const
{
    switch (m_box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    default: return 2;
    }
}

void QtCheckBox::setState(int state)
{
    if (state == 0 || state == 1) {
        m_box->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
        return;
    }
    m_box->setTristate(true);
    m_box->setCheckState(Qt::PartiallyChecked);
}

}  // namespace velloran
