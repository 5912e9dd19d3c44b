#pragma once

#include "platform/WindowServices.h"

class QCheckBox;

namespace velloran {

// 0 unticked, 1 ticked; any other value is the third, partly ticked state.
class QtCheckBox : public CheckBox {
public:
    explicit QtCheckBox(QCheckBox* box);

    int state() const override;
    void setState(int state) override;

private:
    QCheckBox* m_box;
};

}  // namespace velloran
