#pragma once

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/QtTaskRunner.h"

class QComboBox;

namespace velloran {

// The machine's drives in a QComboBox: "c:", or "e: [LABEL]" for an optical drive whose disc
// has a label. The drive the program starts on (C:) is selected first. The labels are asked
// aside and shown when they come: a disc may hold the question for long.
class QtDriveCombo : public DriveCombo {
public:
    static constexpr char StartDrive = 'C';

    QtDriveCombo(QComboBox* combo, DriveCatalogue& files);

    char selectedDrive() const override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    QComboBox* m_combo;
    QtTaskRunner m_tasks;
    std::function<void()> m_change;
};

}  // namespace velloran
