#include "platform/qt/QtDriveCombo.h"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include <QComboBox>

#include "platform/PlatformError.h"

namespace velloran {
namespace {

std::string letterText(char letter)
{
    return {static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), ':'};
}

}  // namespace

QtDriveCombo::QtDriveCombo(QComboBox* combo, DriveCatalogue& files)
    : m_combo(combo), m_files(files), m_tasks(combo)
{
    // Seen by tests and accessibility tools: the drives or their labels are still to come.
    m_combo->setProperty("labelsPending", true);
    auto drives = std::make_shared<std::vector<DriveInfo>>();
    m_tasks.runAside(
        [drives, &files] {
            try {
                *drives = files.drives();
            } catch (const PlatformError&) {
                // An empty list; the folder list still works on typed paths.
            }
        },
        [this, drives] { show(*drives); });
}

void QtDriveCombo::show(const std::vector<DriveInfo>& drives)
{
    int start = 0;
    // Which entries may get a label, and the labels found, filled aside.
    auto optical = std::make_shared<std::vector<std::pair<int, char>>>();
    auto labels = std::make_shared<std::vector<std::pair<int, std::string>>>();
    for (const DriveInfo& drive : drives) {
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
        if (letter == StartDrive)
            start = m_combo->count();
        if (drive.type == DriveType::Optical)
            optical->emplace_back(m_combo->count(), letter);
        m_combo->addItem(QString::fromStdString(letterText(letter)),
                         QVariant::fromValue(static_cast<int>(letter)));
    }
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(start);
    // Only the user's choices from here on are changes.
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, m_combo, [this] {
        if (m_change)
            m_change();
    });
    if (optical->empty()) {
        m_combo->setProperty("labelsPending", false);
        return;
    }
    m_tasks.runAside(
        [optical, labels, &files = m_files] {
            for (const auto& [index, letter] : *optical) {
                try {
                    std::string label = files.volumeLabel(std::string{letter, ':', '\\'});
                    if (!label.empty())
                        labels->emplace_back(index, std::move(label));
                } catch (const PlatformError&) {
                    // No disc, or no label to read: the letter alone.
                }
            }
        },
        [this, labels] {
            for (const auto& [index, label] : *labels) {
                const char letter = static_cast<char>(m_combo->itemData(index).toInt());
                m_combo->setItemText(
                    index, QString::fromStdString(letterText(letter) + " [" + label + "]"));
            }
            m_combo->setProperty("labelsPending", false);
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
