#pragma once

#include <vector>

#include <Qt>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"

class QListWidget;
class QListWidgetItem;

namespace velloran {

// A folder list over a QListWidget: the current folder's ancestors from the drive root down,
// the current folder itself, then its subfolders, each indented by its depth. Double-click or
// Enter on an entry moves there.
class QtFolderBrowser : public FolderBrowser {
public:
    static constexpr int PathRole = Qt::UserRole;       // the entry's full path, exact bytes
    static constexpr int DepthRole = Qt::UserRole + 1;  // 0 for the drive root

    // Starts on `drive`'s current folder, without running a change handler; stays empty when
    // that drive cannot be read.
    QtFolderBrowser(QListWidget* list, DriveCatalogue& files, char drive);

    std::string path() const override;
    void setPath(const std::string& path) override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    // Lists `folder` (ends with "\"); throws PlatformError without touching the list.
    void moveTo(const std::string& folder);
    void show(const std::vector<std::string>& subfolders);
    void opened(QListWidgetItem* item);

    QListWidget* m_list;
    DriveCatalogue& m_files;
    std::string m_path;
    std::function<void()> m_change;
};

}  // namespace velloran
