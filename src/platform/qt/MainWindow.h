#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QTimer>

#include "mainform/MainForm.h"
#include "mainform/ReadWait.h"
#include "mainform/ViewFeed.h"
#include "model/Settings.h"
#include "platform/DriveSpeed.h"
#include "platform/FileServices.h"
#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"
#include "platform/qt/QtRunLauncher.h"
#include "platform/qt/QtTaskRunner.h"
#include "platform/qt/QtWindow.h"
#include "report/ReportHeader.h"

class QLabel;
class QMenu;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace velloran {

class QtButton;
class QtDialogHost;
class QtLabel;
class QtListBox;
class QtListView;
class QtMessageBox;
class QtPlainTextBox;
class QtProgressBar;
class ResultActions;
class RunPictureWindow;

// The main window: its controls at their places, its menu, and the wiring of every
// control to the MainForm logic. Each control and menu action carries its name as objectName
// ("fileList", "abortButton", "rescueAction", ...).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // files: where each run's disc reader and rescue target come from. messages: where message
    // boxes go; null gives a QtMessageBox. catalogue: what the drive list and the rescue dialog
    // ask, safe to call from any thread; null asks `files`.
    MainWindow(Settings& settings, FileServices& files, MessageBox* messages = nullptr,
               QWidget* parent = nullptr, DriveCatalogue* catalogue = nullptr);
    ~MainWindow() override;

    // Start-up: start, then the window is shown centred with the focus on checkButton.
    void start();

    MainForm& form() { return *m_form; }
    // Questions asked aside that have not come back from their drives.
    static int questionsInFlight() { return QtTaskRunner::inFlight(); }
    QtDialogHost& dialogs() { return *m_dialogs; }
    // Applies the view work still waiting for the next frame (rows, captions, bar values).
    void flushViews();
    // The frame of a run: what the run told the views since the last one, and a look whether a
    // stopped run is held by its disc. About every PaintInterval while a run goes on.
    void frame();
    static constexpr std::chrono::milliseconds FrameInterval = FrameScheduler::PaintInterval;
    // No run goes on and everything it told the views has reached them.
    bool settled() const { return !m_form->isRunning() && m_feed->idle(); }
    // Run once the window has closed (close box, quit command or a signal), after shutdown.
    void setClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

    // Where a report learns what a drive letter leads to; without it the report leaves that out.
    void setReportHeaderSource(std::function<ReportHeader(const std::string& root)> source)
    {
        m_reportHeaderSource = std::move(source);
    }
    // レポートを保存...: the last run's report into a file chosen in Qt's own file dialog, as JSON
    // for a name ending in .json and as TSV otherwise.
    void saveReport();
    // Whether there is a finished run to save.
    bool canSaveReport() const;
    // Where the speed menu's requests go, and where each run asks its disc's kind; without it,
    // they go nowhere and the kind stays unknown.
    void setDriveSpeed(DriveSpeed* speed) { m_driveSpeed = speed; }
    // イメージファイルを開く...: a disc image file chosen in Qt's own file dialog joins the drive
    // list (MainForm::openImage).
    void openImage();
    // 読み取りの様子...: the picture of the current or last run, in a window of its own.
    void showPicture();
    RunPictureWindow* picture() const { return m_picture; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void buildSpeedMenu(QMenu& settingsMenu);
    void buildMapMenu(QMenu& settingsMenu);
    // Asks the chosen drive for a speed (0: its maximum) aside; a refusal greys the items.
    void requestSpeed(int times);
    // "" enables the speed items again.
    void showSpeedRefusal(const std::string& reason);
    // As a run starts: asks its drive aside what kind of disc it holds, for the picture's speeds.
    void askDiscKind();
    void wire();
    void startFrames();
    void ask(const ViewFeed::Question& question);

    Settings& m_settings;
    FileServices& m_files;
    FrameScheduler m_scheduler;
    QtTaskRunner m_tasks{this};
    QtRunLauncher m_launcher{this};
    QTimer m_frameTimer;
    std::unique_ptr<QtMessageBox> m_ownMessages;
    MessageBox& m_messages;
    QtWindow m_window;

    QLabel* m_fileCountLabelWidget = nullptr;
    QLabel* m_byteCountLabelWidget = nullptr;
    QLabel* m_currentFileLabelWidget = nullptr;
    QListWidget* m_driveListWidget = nullptr;
    QTreeView* m_fileListWidget = nullptr;
    QTreeView* m_errorListWidget = nullptr;
    QTreeView* m_checkedListWidget = nullptr;
    QPushButton* m_checkButtonWidget = nullptr;
    QPushButton* m_refreshButtonWidget = nullptr;
    QPushButton* m_abortButtonWidget = nullptr;
    QProgressBar* m_filesBarWidget = nullptr;
    QProgressBar* m_bytesBarWidget = nullptr;
    QProgressBar* m_fileProgressBarWidget = nullptr;
    QPlainTextEdit* m_otherErrorsBoxWidget = nullptr;

    std::unique_ptr<QtListBox> m_driveList;
    std::unique_ptr<QtListView> m_fileList;
    std::unique_ptr<QtListView> m_errorList;
    std::unique_ptr<QtListView> m_checkedList;
    std::unique_ptr<QtLabel> m_fileCountLabel;
    std::unique_ptr<QtLabel> m_byteCountLabel;
    std::unique_ptr<QtLabel> m_currentFileLabel;
    // What the run's current-file caption goes through: a read held by the drive shows there.
    std::unique_ptr<WaitCaption> m_currentFileCaption;
    std::unique_ptr<QtProgressBar> m_filesBar;
    std::unique_ptr<QtProgressBar> m_bytesBar;
    std::unique_ptr<QtProgressBar> m_fileProgressBar;
    std::unique_ptr<QtPlainTextBox> m_otherErrorsBox;
    std::unique_ptr<QtButton> m_checkButton;
    std::unique_ptr<QtButton> m_abortButton;
    std::unique_ptr<QtDialogHost> m_dialogs;
    std::unique_ptr<ViewFeed> m_feed;
    std::unique_ptr<MainForm> m_form;
    bool m_shutDown = false;
    std::function<ReportHeader(const std::string& root)> m_reportHeaderSource;
    ResultActions* m_resultActions = nullptr;
    RunPictureWindow* m_picture = nullptr;
    DriveSpeed* m_driveSpeed = nullptr;
    // The disc kind of the current or last run, and which run asked last: an answer coming back
    // after a later run has started is not that run's.
    DiscKind m_discKind = DiscKind::Unknown;
    std::uint64_t m_kindQuestion = 0;
    QMenu* m_speedMenu = nullptr;
    std::function<void()> m_closed;
};

}  // namespace velloran
