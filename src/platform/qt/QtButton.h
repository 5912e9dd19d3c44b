/*
 * Declares the Button adapter, which keeps a Qt button pointer and forwards show and hide to it.
 */
#pragma once

#include "platform/WindowServices.h"

class QAbstractButton;

namespace velloran {

class QtButton : public Button {
public:
    explicit QtButton(QAbstractButton* button);

    void show() override;
    void hide() override;

private:
    QAbstractButton* m_button;
};

}  // namespace velloran
