/*
 * Shows a folder path as an indented list and moves to other folders without blocking the window.
 * move() numbers each request, runs the listing on the task runner, and in its completion applies
 * a result only if no later-numbered move is already shown. setPath and a double-click or Enter on
 * an entry both lead into move(), and show() rebuilds the whole list from m_path, making the
 * current folder's entry current. Paths are drive letter, colon and backslash forms, such as
 * "C:\Data".
 */
#include "platform/qt/QtFolderBrowser.h"

#include <cctype>
#include <memory>
#include <optional>
#include <utility>

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

#include "platform/PlatformError.h"

namespace velloran {
namespace {

constexpr int IndentPixels = 12;

// Indents each entry by its depth, as a folder tree is drawn.
class DepthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented(option);
        const int depth = index.data(QtFolderBrowser::DepthRole).toInt();
        // Shifts the cell's left edge right by 12 pixels per level: depth 2 starts 24 pixels in.
        indented.rect.adjust(depth * IndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

std::string withSeparator(const std::string& path)
{
    // "C:\Data" becomes "C:\Data\", while "E:\" is returned unchanged.
    return !path.empty() && path.back() == '\\' ? path : path + '\\';
}

// Drive roots keep their separator ("E:\"); other folders lose it.
std::string shownPath(const std::string& folder)
{
    // Three characters or fewer counts as a drive root: "E:\" stays, "E:\Music\" becomes
    // "E:\Music".
    return folder.size() <= 3 ? folder : folder.substr(0, folder.size() - 1);
}

QListWidgetItem* entry(const std::string& name, const std::string& path, int depth, bool open)
{
    auto* item = new QListWidgetItem(
        QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon),
        QString::fromStdString(name));
    // A QByteArray carries the std::string without text conversion, so opened() gets back the very
    // bytes it compares with m_path.
    item->setData(QtFolderBrowser::PathRole, QByteArray::fromStdString(path));
    item->setData(QtFolderBrowser::DepthRole, depth);
    return item;
}

}  // namespace

QtFolderBrowser::Listing QtFolderBrowser::listed(DriveCatalogue& catalogue,
                                                 const std::string& folder)
{
    const std::string target = withSeparator(folder);
    // The returned folder keeps its trailing separator; shownPath strips it when the listing is
    // shown.
    return {target, catalogue.subfolders(target)};
}

QtFolderBrowser::QtFolderBrowser(QListWidget* list, DriveCatalogue& files, char drive)
    : m_list(list), m_files(files), m_tasks(list)
{
    m_list->setItemDelegate(new DepthDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(m_list, &QListWidget::itemActivated, m_list,
                     [this](QListWidgetItem* item) { opened(item); });
    // The first move announces nothing and has no failure callback.
    move(
        [drive](DriveCatalogue& catalogue) {
            try {
                // Falls back to the drive's root when its current folder cannot be read.
                return listed(catalogue, catalogue.currentFolder(drive));
            } catch (const PlatformError&) {
                return listed(catalogue, std::string{drive, ':', '\\'});
            }
        },
        false, nullptr);
}

std::string QtFolderBrowser::path() const { return m_path; }

void QtFolderBrowser::setPath(const std::string& path, std::function<void()> failed)
{
    // A bare drive such as "d:" means that drive's current folder, not its root; any other text is
    // listed as given.
    if (path.size() == 2 && path[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        move(
            [letter](DriveCatalogue& catalogue) {
                return listed(catalogue, catalogue.currentFolder(letter));
            },
            true, std::move(failed));
    } else {
        move([path](DriveCatalogue& catalogue) { return listed(catalogue, path); }, true,
             std::move(failed));
    }
}

void QtFolderBrowser::setChangeHandler(std::function<void()> handler)
{
    m_change = std::move(handler);
}

void QtFolderBrowser::move(std::function<Listing(DriveCatalogue&)> list, bool announce,
                           std::function<void()> failed)
{
    // Each move takes the next number, so its completion can tell whether a later move was asked
    // or shown meanwhile.
    const std::uint64_t number = ++m_asked;
    ++m_pending;
    auto listing = std::make_shared<std::optional<Listing>>();
    m_tasks.runAside(
        [listing, list = std::move(list), &files = m_files] {
            try {
                *listing = list(files);
            } catch (const PlatformError&) {
                // Not listed: the list stays where it was.
            }
        },
        [this, listing, number, announce, failed = std::move(failed)] {
            --m_pending;
            if (!*listing) {
                // Only the latest request reports failure: an older move that fails after a newer
                // one was asked stays silent.
                if (number == m_asked && failed)
                    failed();
                return;
            }
            // Example: moves 3 and 4 run aside; if 4 returns first, m_shown becomes 4 and the
            // later result of 3 is dropped.
            if (number < m_shown)
                return;
            m_shown = number;
            const std::string before = m_path;
            m_path = shownPath((*listing)->folder);
            show((*listing)->subfolders);
            // The handler runs only for moves that asked to announce, and only when the shown path
            // really changed.
            if (announce && m_path != before && m_change)
                m_change();
        });
}

void QtFolderBrowser::show(const std::vector<std::string>& subfolders)
{
    m_list->clear();
    // An empty path draws nothing, which keeps the list empty until the first listing arrives.
    if (m_path.size() < 3)
        return;
    // The drive root, then each folder on the way down, the current one last.
    std::string walked = m_path.substr(0, 3);
    // For "C:\Data\Logs" this adds "c:\" at depth 0, then the loop adds "Data" at 1 and "Logs" at
    // 2.
    m_list->addItem(
        entry(std::string{static_cast<char>(std::tolower(static_cast<unsigned char>(walked[0]))),
                          ':', '\\'},
              walked, 0, true));
    int depth = 0;
    std::size_t start = 3;
    while (start < m_path.size()) {
        // With no further backslash, the last name runs to the end of the path.
        const std::size_t end = std::min(m_path.find('\\', start), m_path.size());
        const std::string name = m_path.substr(start, end - start);
        // The root already ends with a backslash; deeper levels need one before the next name.
        if (walked.back() != '\\')
            walked += '\\';
        walked += name;
        m_list->addItem(entry(name, walked, ++depth, true));
        start = end + 1;
    }
    // The last entry added so far is the current folder, since the subfolders come after it.
    QListWidgetItem* current = m_list->item(m_list->count() - 1);
    const std::string parent = withSeparator(m_path);
    for (const std::string& name : subfolders)
        m_list->addItem(entry(name, parent + name, depth + 1, false));
    m_list->setCurrentItem(current);
}

void QtFolderBrowser::opened(QListWidgetItem* item)
{
    // Opening the current folder's own entry does nothing; any ancestor or subfolder is moved to
    // by its stored path.
    const std::string target = item->data(PathRole).toByteArray().toStdString();
    if (target == m_path)
        return;
    // A folder that cannot be opened leaves the list where it was.
    setPath(target, [] { QApplication::beep(); });
}

}  // namespace velloran
