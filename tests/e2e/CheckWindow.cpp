/*
 * Drives the real main window inside the test process. Each action either clicks a real widget or
 * calls the form, then pumps the Qt event loop until the window's background work has settled,
 * within a time limit. Results are read back from widgets found by object name, through their
 * models or texts. The destructor waits for tasks still running on other threads, so they never
 * outlive the services they use.
 */
#include "CheckWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <stdexcept>

#include "platform/qt/QtTaskRunner.h"

namespace velloran::test {

namespace {
// Runs the event loop, as the window would meanwhile, while `going` holds, for `limitMs` at most.
template <class Going> void runEventsWhile(const Going& going, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    // Returns quietly once the limit passes, so an unsettled state only shows in the caller's
    // later checks. Each round handles events for at most 5 ms before `going` is tested again.
    while (going() && !waited.hasExpired(limitMs))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
}  // namespace

// The one drive is built from the mount point's last component, the whole mount point, the device
// and fsType, in that order. For example, /mnt/CHECKSUMS gives CHECKSUMS as the first field.
CheckWindow::CheckWindow(const std::filesystem::path& mountPoint,
                         const std::filesystem::path& device, const std::string& fsType)
    : CheckWindow(std::make_unique<FixedDriveSource>(std::vector<OpticalDrive>{OpticalDrive{
          mountPoint.filename().string(), mountPoint.string(), device.string(), fsType}}))
{}

// m_files is built from *m_drives, so m_drives must stay declared before it. m_settings is
// default-built before m_window takes it.
CheckWindow::CheckWindow(std::unique_ptr<DriveSource> drives)
    : m_drives(std::move(drives)), m_files(*m_drives), m_window(m_settings, m_files, &m_messages)
{
    m_window.start();
    // The first drive refresh is answered in the background. Waiting for it up to 10 s means the
    // drive list is filled before any test looks at it.
    runEventsWhile([this] { return m_window.form().refreshingDrives(); }, 10000);
}

CheckWindow::~CheckWindow()
{
    runEventsWhile([] { return QtTaskRunner::inFlight() > 0; }, 10000);
}

void CheckWindow::check()
{
    named<QPushButton>("checkButton").click();
    runEventsWhile([this] { return !m_window.settled(); }, 120000);
    // Rows and captions reach the widgets once per frame; take the last frame now.
    m_window.flushViews();
    QCoreApplication::processEvents();
}

template <class Widget> Widget& CheckWindow::named(const char* name)
{
    // findChild searches all descendants by object name. A misspelt name throws, rather than
    // returning a null reference.
    auto* widget = m_window.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        throw std::logic_error(std::string("no widget ") + name);
    return *widget;
}

std::vector<Row> CheckWindow::rows(const char* listView)
{
    const QAbstractItemModel& model = *named<QTreeView>(listView).model();
    std::vector<Row> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        Row& row = rows.emplace_back();
        // At most three columns are read. A model with fewer columns leaves the rest of the Row as
        // empty strings.
        for (int c = 0; c < model.columnCount() && c < 3; ++c)
            row[c] = model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString();
    }
    return rows;
}

std::string CheckWindow::otherErrorsBox()
{
    return named<QPlainTextEdit>("otherErrorsBox").toPlainText().toStdString();
}

std::vector<std::string> CheckWindow::driveList()
{
    QListWidget& list = named<QListWidget>("driveList");
    std::vector<std::string> entries;
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list.item(i)->text().toStdString());
    return entries;
}

void CheckWindow::selectDrive(int row) { named<QListWidget>("driveList").setCurrentRow(row); }

bool CheckWindow::visible(const char* button) { return named<QPushButton>(button).isVisible(); }

void CheckWindow::click(const char* button)
{
    named<QPushButton>(button).click();
    // A refresh is answered aside: its list is the one the next look should see.
    runEventsWhile([this] { return form().refreshingDrives(); }, 10000);
}

void CheckWindow::openImage(const std::filesystem::path& file)
{
    form().openImage(file.string());
    runEventsWhile([this] { return form().refreshingDrives(); }, 60000);
}

std::string withCommas(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Inserting from the right keeps the earlier positions valid. 1234567 gets a comma at 4, then
    // at 1, giving 1,234,567, while 999 starts with at = 0 and gets none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace velloran::test
