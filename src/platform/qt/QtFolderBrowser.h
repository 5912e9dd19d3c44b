#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Qt>

#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/QtTaskRunner.h"

class QListWidget;
class QListWidgetItem;

namespace velloran {

// A folder list over a QListWidget: the current folder's ancestors from the drive root down,
// the current folder itself, then its subfolders, each indented by its depth. Double-click or
// Enter on an entry moves there. Folders are listed aside: a drive that holds its answer holds
// only the list's move, never the window.
class QtFolderBrowser : public FolderBrowser {
public:
    static constexpr int PathRole = Qt::UserRole;       // the entry's full path, exact bytes
    static constexpr int DepthRole = Qt::UserRole + 1;  // 0 for the drive root

    // Starts on `drive`'s current folder, or its root, without running a change handler, once
    // the drive has answered; stays empty when that drive cannot be read.
    QtFolderBrowser(QListWidget* list, DriveCatalogue& files, char drive);

    std::string path() const override;
    void setPath(const std::string& path, std::function<void()> failed) override;
    void setChangeHandler(std::function<void()> handler) override;

    // Moves asked whose listings have not come back yet.
    int movesPending() const { return m_pending; }

private:
    // A folder (ending with "\") and its subfolders, as listed aside.
    struct Listing {
        std::string folder;
        std::vector<std::string> subfolders;
    };
    // Throws PlatformError when `folder` cannot be listed.
    static Listing listed(DriveCatalogue& catalogue, const std::string& folder);

    // Runs `list` aside, then shows its folder unless a later move has been shown already.
    // `announce`: the change handler runs when the folder changes.
    void move(std::function<Listing(DriveCatalogue&)> list, bool announce,
              std::function<void()> failed);
    void show(const std::vector<std::string>& subfolders);
    void opened(QListWidgetItem* item);

    QListWidget* m_list;
    DriveCatalogue& m_files;
    QtTaskRunner m_tasks;
    std::string m_path;
    std::function<void()> m_change;
    std::uint64_t m_asked = 0;  // moves asked so far; each is numbered by it
    std::uint64_t m_shown = 0;  // the number of the move the list shows
    int m_pending = 0;
};

}  // namespace velloran
