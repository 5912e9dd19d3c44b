#pragma once

#include <vector>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/QtTaskRunner.h"

class QComboBox;

namespace velloran {

// The machine's drives in a QComboBox: "c:", or "e: [LABEL]" for an optical drive whose disc
// has a label. The drive the program starts on (C:) is selected first. The drives, then their
// labels, are asked aside and shown when they come: a disc may hold a label for long. Until the
// drives come the box is empty and C: counts as selected.
class QtDriveCombo : public DriveCombo {
public:
    static constexpr char StartDrive = 'C';

    QtDriveCombo(QComboBox* combo, DriveCatalogue& files);

    char selectedDrive() const override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    // Fills the box, then asks the optical drives' labels.
    void show(const std::vector<DriveInfo>& drives);

    QComboBox* m_combo;
    DriveCatalogue& m_files;
    QtTaskRunner m_tasks;
    std::function<void()> m_change;
};

}  // namespace velloran
