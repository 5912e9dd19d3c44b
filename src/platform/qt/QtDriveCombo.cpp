#include "platform/qt/QtDriveCombo.h"

#include <cctype>

#include <QComboBox>

#include "platform/PlatformError.h"

namespace velloran {
namespace {

std::string driveText(DriveCatalogue& files, const DriveInfo& drive)
{
    std::string text{static_cast<char>(std::tolower(static_cast<unsigned char>(drive.letter))),
                     ':'};
    if (drive.type == DriveType::Optical) {
        try {
            const std::string label = files.volumeLabel(std::string{drive.letter, ':', '\\'});
            if (!label.empty())
                text += " [" + label + "]";
        } catch (const PlatformError&) {
            // No disc, or no label to read: the letter alone.
        }
    }
    return text;
}

}  // namespace

QtDriveCombo::QtDriveCombo(QComboBox* combo, DriveCatalogue& files) : m_combo(combo)
{
    std::vector<DriveInfo> drives;
    try {
        drives = files.drives();
    } catch (const PlatformError&) {
        // An empty list; the folder list still works on typed paths.
    }
    int start = 0;
    for (const DriveInfo& drive : drives) {
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
        if (letter == StartDrive)
            start = m_combo->count();
        m_combo->addItem(QString::fromStdString(driveText(files, drive)),
                         QVariant::fromValue(static_cast<int>(letter)));
    }
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(start);
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, m_combo, [this] {
        if (m_change)
            m_change();
    });
}

char QtDriveCombo::selectedDrive() const
{
    const QVariant letter = m_combo->currentData();
    return letter.isValid() ? static_cast<char>(letter.toInt()) : StartDrive;
}

void QtDriveCombo::setChangeHandler(std::function<void()> handler)
{
    m_change = std::move(handler);
}

}  // namespace velloran
