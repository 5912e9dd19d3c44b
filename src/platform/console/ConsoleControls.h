#pragma once

#include "platform/WindowServices.h"

namespace velloran {

// The controls that have nothing to show on the command line: the bars, the buttons and the
// rescue dialog's box (the command line sets rescue mode itself).
class ConsoleControls : public ProgressBar, public Button, public CheckBox {
public:
    void setValue(double /*value*/) override {}
    void show() override {}
    void hide() override {}
    int state() const override { return m_state; }
    void setState(int state) override { m_state = state; }

private:
    int m_state = 0;
};

}  // namespace velloran
