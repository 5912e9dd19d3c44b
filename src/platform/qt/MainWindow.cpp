/*
 * Builds the fixed-size main window from controls placed in twips and wraps each widget in an
 * adapter that queues its updates on the shared FrameScheduler. Those adapters reach the MainForm
 * that holds the logic through a ViewFeed. A run's output reaches the screen in frames: a timer
 * calls frame(), which lets the form watch the run, applies what the feed collected and queues any
 * question the run asks; the timer stops once no run goes on and the feed is idle. Slow drive
 * queries go aside to the task runner, and their answers are dropped when the disc or run they
 * were asked for is no longer current. Closing shuts down once and releases a run that waits on a
 * question.
 */
#include "platform/qt/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeView>

#include "model/SpeedMeter.h"
#include "model/Version.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtButton.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtListBox.h"
#include "platform/qt/QtListView.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtPlainTextBox.h"
#include "platform/qt/QtProgressBar.h"
#include "platform/qt/ResultActions.h"
#include "platform/qt/RunPictureWindow.h"
#include "platform/qt/Twips.h"
#include "report/ReportFormat.h"

namespace velloran {
namespace {

// The client area's size; buildControls converts it to pixels at the window's logical DPI, as it
// does every position below.
constexpr int ClientWidthTwips = 6780;
constexpr int ClientHeightTwips = 8205;

// Creates a widget owned by `parent`, named so it can be found by objectName, at a place given in
// twips.
template <class Widget>
Widget* control(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    placeInTwips(widget, left, top, width, height);
    return widget;
}

// Captions are plain text, so no caption is read as markup.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top,
              int width, int height)
{
    auto* widget = control<QLabel>(parent, name, left, top, width, height);
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setText(caption);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width, int height)
{
    auto* widget = control<QPushButton>(parent, name, left, top, width, height);
    widget->setText(caption);
    return widget;
}

}  // namespace

// The initializers depend on the header's declaration order: m_scheduler exists before the own
// message box that refers to it, and m_ownMessages is set before m_messages binds to either the
// given box or that one.
MainWindow::MainWindow(Settings& settings, FileServices& files, MessageBox* messages,
                       QWidget* parent, DriveCatalogue* catalogue)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), m_files(files),
      m_ownMessages(messages ? nullptr : std::make_unique<QtMessageBox>(&m_scheduler)),
      m_messages(messages ? *messages : *m_ownMessages), m_window(this)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Velloran"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    // Controls come first: the adapters below wrap the widget pointers it sets, and the speed menu
    // connects to the drive list widget.
    buildControls();
    buildMenu();

    m_driveList = std::make_unique<QtListBox>(m_driveListWidget);
    m_fileList = std::make_unique<QtListView>(m_fileListWidget, m_scheduler);
    m_errorList = std::make_unique<QtListView>(m_errorListWidget, m_scheduler);
    m_checkedList = std::make_unique<QtListView>(m_checkedListWidget, m_scheduler);
    m_fileCountLabel = std::make_unique<QtLabel>(m_fileCountLabelWidget, m_scheduler);
    m_byteCountLabel = std::make_unique<QtLabel>(m_byteCountLabelWidget, m_scheduler);
    m_currentFileLabel = std::make_unique<QtLabel>(m_currentFileLabelWidget, m_scheduler);
    m_currentFileCaption = std::make_unique<WaitCaption>(*m_currentFileLabel);
    m_filesBar = std::make_unique<QtProgressBar>(m_filesBarWidget, m_scheduler);
    m_bytesBar = std::make_unique<QtProgressBar>(m_bytesBarWidget, m_scheduler);
    m_fileProgressBar = std::make_unique<QtProgressBar>(m_fileProgressBarWidget, m_scheduler);
    m_otherErrorsBox = std::make_unique<QtPlainTextBox>(m_otherErrorsBoxWidget, m_scheduler);
    m_checkButton = std::make_unique<QtButton>(m_checkButtonWidget);
    m_abortButton = std::make_unique<QtButton>(m_abortButtonWidget);

    // The file and error lists select whole rows; the checked list selects single cells.
    m_fileListWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileListWidget->setAllColumnsShowFocus(true);
    m_errorListWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_errorListWidget->setAllColumnsShowFocus(true);
    m_checkedListWidget->setSelectionBehavior(QAbstractItemView::SelectItems);

    // Without a catalogue, the drive list and the dialogs ask the file services.
    DriveCatalogue& drives = catalogue ? *catalogue : m_files;
    m_dialogs = std::make_unique<QtDialogHost>(m_settings, drives, m_messages, m_window);
    // The form is given the feed's views and messages rather than the adapters, so what a run
    // tells them waits in the feed until a frame applies it.
    m_feed = std::make_unique<ViewFeed>(
        RunViews{*m_fileList, *m_errorList, *m_checkedList, *m_fileCountLabel, *m_byteCountLabel,
                 *m_currentFileCaption, *m_filesBar, *m_bytesBar, *m_fileProgressBar,
                 *m_otherErrorsBox, *m_checkButton, *m_abortButton},
        m_messages);
    m_form = std::make_unique<MainForm>(
        m_settings, MainViews{m_window, *m_driveList, m_feed->views()},
        MainForm::Services{m_files, drives, m_tasks, m_launcher}, m_feed->messages(), *m_dialogs);
    // When the launcher reports a launch, frames start and the disc's kind is asked.
    m_launcher.setLaunchHandler([this] {
        startFrames();
        askDiscKind();
    });
    // The closing message is asked as the run's last step: shown at once, not a frame later.
    m_feed->setQuestionHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { frame(); }, Qt::QueuedConnection);
    });
    // The timer is only configured here; startFrames starts it.
    m_frameTimer.setInterval(static_cast<int>(FrameInterval.count()));
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { frame(); });
    // Wiring comes last, because its handlers reach the form and the list adapters' models.
    wire();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // The client has a fixed pixel size, and the layout's fixed size constraint makes the window
    // fit it and the menu bar exactly, so the window cannot be resized.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    const int dpi = logicalDpiX();
    client->setFixedSize(twipsToPixels(ClientWidthTwips, dpi),
                         twipsToPixels(ClientHeightTwips, dpi));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    label(client, "driveListCaption", QStringLiteral("CD/DVDドライブリスト"), 120, 360, 1815, 255);
    label(client, "fileListCaption", QStringLiteral("選択したドライブのファイルリスト"), 2880, 360,
          2535, 255);
    m_driveListWidget = control<QListWidget>(client, "driveList", 120, 600, 1815, 780);
    m_fileListWidget = control<QTreeView>(client, "fileList", 2040, 600, 4575, 1935);
    m_refreshButtonWidget =
        button(client, "refreshButton", QStringLiteral("ドライブリスト更新"), 120, 1440, 1815, 375);
    // The check and abort buttons share one rectangle; abort starts hidden, so at start only the
    // check button shows.
    m_checkButtonWidget =
        button(client, "checkButton", QStringLiteral("チェック"), 120, 1920, 1815, 615);
    m_abortButtonWidget =
        button(client, "abortButton", QStringLiteral("中断"), 120, 1920, 1815, 615);
    m_abortButtonWidget->hide();

    m_currentFileLabelWidget = label(client, "currentFileLabel",
                                     QStringLiteral("チェック中のファイル:"), 240, 2760, 3615, 375);
    m_fileProgressBarWidget =
        control<QProgressBar>(client, "fileProgressBar", 3960, 2760, 2655, 255);
    m_fileCountLabelWidget =
        label(client, "fileCountLabel", QStringLiteral("ファイル数:"), 240, 3120, 3615, 255);
    m_filesBarWidget = control<QProgressBar>(client, "filesBar", 3960, 3120, 2655, 255);
    m_byteCountLabelWidget =
        label(client, "byteCountLabel", QStringLiteral("ファイルサイズ: "), 240, 3480, 3615, 255);
    m_bytesBarWidget = control<QProgressBar>(client, "bytesBar", 3960, 3480, 2655, 255);
    // The three counters take gothicFont, derived from each label's own font.
    for (QLabel* counter :
         {m_currentFileLabelWidget, m_fileCountLabelWidget, m_byteCountLabelWidget})
        counter->setFont(gothicFont(counter->font()));

    label(client, "checkedListCaption", QStringLiteral("正常なファイル"), 120, 3880, 1215, 255);
    m_checkedListWidget = control<QTreeView>(client, "checkedList", 120, 4080, 6495, 1215);
    label(client, "errorListCaption", QStringLiteral("エラーのあったファイル"), 120, 5400, 1935,
          180);
    m_errorListWidget = control<QTreeView>(client, "errorList", 120, 5640, 6495, 1455);
    QLabel* otherErrorsCaption =
        label(client, "otherErrorsCaption", QStringLiteral("その他のエラー"), 120, 7120, 1335, 255);
    otherErrorsCaption->setFont(proportionalGothicFont(otherErrorsCaption->font()));

    m_otherErrorsBoxWidget =
        control<QPlainTextEdit>(client, "otherErrorsBox", 120, 7320, 6495, 735);
    // A read-only box with no undo history; its text can still be selected by mouse and keyboard,
    // it takes focus by tab or click, its vertical scroll bar always shows, and it has no
    // horizontal bar.
    m_otherErrorsBoxWidget->setReadOnly(true);
    m_otherErrorsBoxWidget->setUndoRedoEnabled(false);
    m_otherErrorsBoxWidget->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                    Qt::TextSelectableByKeyboard);
    m_otherErrorsBoxWidget->setFocusPolicy(Qt::StrongFocus);
    m_otherErrorsBoxWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_otherErrorsBoxWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The tab chain starts at the check button, which start() focuses, and ends at the other
    // errors box.
    setTabOrder(m_checkButtonWidget, m_fileListWidget);
    setTabOrder(m_fileListWidget, m_driveListWidget);
    setTabOrder(m_driveListWidget, m_refreshButtonWidget);
    setTabOrder(m_refreshButtonWidget, m_abortButtonWidget);
    setTabOrder(m_abortButtonWidget, m_errorListWidget);
    setTabOrder(m_errorListWidget, m_checkedListWidget);
    setTabOrder(m_checkedListWidget, m_otherErrorsBoxWidget);
}

// Each action is named for lookup and triggers either a form command or one of this window's
// dialogs.
void MainWindow::buildMenu()
{
    QMenuBar* bar = menuBar();
    QMenu* fileMenu = bar->addMenu(QStringLiteral("ファイル"));
    fileMenu->menuAction()->setObjectName(QStringLiteral("fileMenu"));
    QAction* openImageAction = fileMenu->addAction(QStringLiteral("イメージファイルを開く..."));
    openImageAction->setObjectName(QStringLiteral("openImageAction"));
    QAction* pictureAction = fileMenu->addAction(QStringLiteral("読み取りの様子..."));
    pictureAction->setObjectName(QStringLiteral("pictureAction"));
    QAction* quitAction = fileMenu->addAction(QStringLiteral("終了"));
    quitAction->setObjectName(QStringLiteral("quitAction"));

    QMenu* settingsMenu = bar->addMenu(QStringLiteral("設定"));
    settingsMenu->menuAction()->setObjectName(QStringLiteral("settingsMenu"));
    QAction* blockSizeAction = settingsMenu->addAction(QStringLiteral("読み込みバイト設定"));
    blockSizeAction->setObjectName(QStringLiteral("blockSizeAction"));
    QAction* rescueAction = settingsMenu->addAction(QStringLiteral("レスキュー設定"));
    rescueAction->setObjectName(QStringLiteral("rescueAction"));
    QAction* checksumAction = settingsMenu->addAction(QStringLiteral("チェックサム設定"));
    checksumAction->setObjectName(QStringLiteral("checksumAction"));
    buildSpeedMenu(*settingsMenu);
    buildMapMenu(*settingsMenu);

    // Menus are windows of their own, which take no font from this one.
    fileMenu->setFont(font());
    settingsMenu->setFont(font());
    // Version information sits on the menu bar itself as an action, not inside a menu.
    QAction* aboutAction = bar->addAction(QStringLiteral("バージョン情報"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));

    connect(openImageAction, &QAction::triggered, this, [this] { openImage(); });
    connect(pictureAction, &QAction::triggered, this, [this] { showPicture(); });
    connect(quitAction, &QAction::triggered, this, [this] { m_form->quit(); });
    connect(blockSizeAction, &QAction::triggered, this, [this] { m_form->openBlockSizeDialog(); });
    connect(rescueAction, &QAction::triggered, this, [this] { m_form->openRescueDialog(); });
    connect(checksumAction, &QAction::triggered, this, [this] { m_form->openChecksumDialog(); });
    connect(aboutAction, &QAction::triggered, this, [this] { m_form->openAbout(); });
}

void MainWindow::buildSpeedMenu(QMenu& settingsMenu)
{
    m_speedMenu = settingsMenu.addMenu(QStringLiteral("読み取り速度"));
    m_speedMenu->menuAction()->setObjectName(QStringLiteral("speedMenu"));
    // Tooltips are made visible so that a refusal's reason shows on the greyed items.
    m_speedMenu->setToolTipsVisible(true);
    // An exclusive group owned by the menu: the maximum is checked at first, and the check follows
    // the last item chosen, whatever the drive answers.
    auto* speeds = new QActionGroup(m_speedMenu);
    // 0 stands for the maximum; the other items read as "16x" and name their action
    // "speed16Action".
    for (const int times : {0, 16, 8, 4, 2}) {
        QAction* action = m_speedMenu->addAction(times == 0 ? QStringLiteral("最大")
                                                            : QStringLiteral("%1x").arg(times));
        action->setObjectName(times == 0 ? QStringLiteral("speedMaxAction")
                                         : QStringLiteral("speed%1Action").arg(times));
        action->setCheckable(true);
        action->setChecked(times == 0);
        speeds->addAction(action);
        connect(action, &QAction::triggered, this, [this, times] { requestSpeed(times); });
    }
    // Another drive may take what this one could not.
    connect(m_driveListWidget, &QListWidget::currentRowChanged, this,
            [this] { showSpeedRefusal({}); });
}

void MainWindow::buildMapMenu(QMenu& settingsMenu)
{
    // The item starts in the stored map mode, and the retries submenu can be used only while that
    // mode is on.
    QAction* mapAction = settingsMenu.addAction(QStringLiteral("エラーの後も読み続ける"));
    mapAction->setObjectName(QStringLiteral("mapModeAction"));
    mapAction->setCheckable(true);
    mapAction->setChecked(m_settings.mapMode);
    QMenu* retriesMenu = settingsMenu.addMenu(QStringLiteral("読めない部分の再試行"));
    retriesMenu->menuAction()->setObjectName(QStringLiteral("retriesMenu"));
    retriesMenu->setEnabled(m_settings.mapMode);
    auto* retries = new QActionGroup(retriesMenu);
    // The item equal to the stored retries starts checked, so a stored value outside 0 to 3 checks
    // none; choosing an item writes the setting at once.
    for (const int times : {0, 1, 2, 3}) {
        QAction* action = retriesMenu->addAction(times == 0 ? QStringLiteral("しない")
                                                            : QStringLiteral("%1回").arg(times));
        action->setObjectName(QStringLiteral("retries%1Action").arg(times));
        action->setCheckable(true);
        action->setChecked(times == m_settings.retries);
        retries->addAction(action);
        connect(action, &QAction::triggered, this, [this, times] { m_settings.retries = times; });
    }
    // Taken by the next run: one under way keeps the mode it began with.
    connect(mapAction, &QAction::toggled, this, [this, retriesMenu](bool on) {
        m_settings.mapMode = on;
        retriesMenu->setEnabled(on);
    });
}

void MainWindow::requestSpeed(int times)
{
    // The drive is the first character of the selected disc root; with no disc or no DriveSpeed,
    // nothing is asked.
    const std::string root = m_form->state().discRoot;
    if (root.empty() || !m_driveSpeed)
        return;
    // The pointer and a shared answer are captured by value: the aside task writes the answer, the
    // completion reads the same object, and a later setDriveSpeed does not reach a request already
    // under way.
    DriveSpeed* speed = m_driveSpeed;
    auto answer = std::make_shared<SpeedAnswer>();
    // The drive may take its time: asked aside, the answer shown here.
    m_tasks.runAside(
        [speed, answer, letter = root[0], times] { *answer = speed->setSpeed(letter, times); },
        [this, answer, root] {
            // An answer for a disc that is no longer selected is dropped, so it cannot grey the
            // items for another disc.
            if (m_form->state().discRoot == root)
                showSpeedRefusal(speedRefusalCaption(*answer));
        });
}

void MainWindow::askDiscKind()
{
    // Each call takes a new number, and only the answer carrying the latest one is kept: if run A
    // asks as question 1 and run B as question 2, A's answer comes back with 1 and is dropped.
    const std::uint64_t question = ++m_kindQuestion;
    // The kind is reset before asking, so the picture shows Unknown rather than the previous run's
    // kind while the answer is out.
    m_discKind = DiscKind::Unknown;
    if (m_picture)
        m_picture->setDiscKind(m_discKind);
    const std::string root = m_form->state().discRoot;
    if (root.empty() || !m_driveSpeed)
        return;
    DriveSpeed* speed = m_driveSpeed;
    auto kind = std::make_shared<DiscKind>(DiscKind::Unknown);
    m_tasks.runAside([speed, kind, letter = root[0]] { *kind = speed->discKind(letter); },
                     [this, kind, question] {
                         if (question != m_kindQuestion)
                             return;
                         m_discKind = *kind;
                         if (m_picture)
                             m_picture->setDiscKind(m_discKind);
                     });
}

void MainWindow::showSpeedRefusal(const std::string& reason)
{
    // An empty reason enables each speed item and clears its tooltip; any other reason greys them
    // all and shows itself on each.
    for (QAction* action : m_speedMenu->actions()) {
        action->setEnabled(reason.empty());
        action->setToolTip(QString::fromStdString(reason));
    }
}

void MainWindow::wire()
{
    connect(m_checkButtonWidget, &QPushButton::clicked, this, [this] { m_form->startCheck(); });
    connect(m_refreshButtonWidget, &QPushButton::clicked, this,
            [this] { m_form->refreshDrives(); });
    // Frames start again with the abort, so the stopping run is watched until it has ended and its
    // views have caught up.
    connect(m_abortButtonWidget, &QPushButton::clicked, this, [this] {
        m_form->requestAbort();
        startFrames();
    });
    // Owned by this window as its Qt parent; pairs each tree view with its model and offers saving
    // through the two callbacks.
    m_resultActions = new ResultActions(
        {{m_fileListWidget, &m_fileList->model()},
         {m_errorListWidget, &m_errorList->model()},
         {m_checkedListWidget, &m_checkedList->model()}},
        m_otherErrorsBoxWidget, [this] { saveReport(); }, [this] { return canSaveReport(); }, this);
}

bool MainWindow::canSaveReport() const
{
    // The record is the run's own until it has ended.
    if (m_form->isRunning())
        return false;
    // A run that is still recorded as running, or that was cancelled, leaves nothing to save.
    const RunEnd end = m_form->state().lastRun.end;
    return end != RunEnd::Running && end != RunEnd::Cancelled;
}

void MainWindow::saveReport()
{
    // Checked here as well, so a direct call does nothing when there is no finished run.
    if (!canSaveReport())
        return;
    const RunRecord& record = m_form->state().lastRun;
    QFileDialog dialog(this, QStringLiteral("レポートを保存"));
    dialog.setObjectName(QStringLiteral("saveReportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("TSV (*.tsv)"), QStringLiteral("JSON (*.json)")});
    dialog.setDefaultSuffix(QStringLiteral("tsv"));
    // The default suffix follows the chosen filter, so a name typed without one gets .json under
    // the JSON filter and .tsv otherwise.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.startsWith(QStringLiteral("JSON")) ? QStringLiteral("json")
                                                                          : QStringLiteral("tsv"));
    });
    // The suggested name carries the disc's drive letter and the current time as yyyyMMdd-HHmmss;
    // with no disc root the letter part is empty, which leaves two dashes in a row.
    const QString letter = record.discRoot.empty() ? QString() : QString(QChar(record.discRoot[0]));
    dialog.selectFile(
        QStringLiteral("velloran-%1-%2.tsv")
            .arg(letter, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();

    // A header source replaces the whole header, the version included.
    ReportHeader header;
    header.version = std::string(ProgramVersion);
    if (m_reportHeaderSource)
        header = m_reportHeaderSource(record.discRoot);
    // The format comes from the chosen file's name.
    const std::string text = writeReport(reportFormatForFile(file.toStdString()), record, header);
    // Succeeds only if the file opens and every byte is written; a short write counts as a
    // failure.
    const auto writeAll = [&text](QFileDevice& out) {
        return out.open(QIODevice::WriteOnly) &&
               out.write(text.data(), static_cast<qint64>(text.size())) ==
                   static_cast<qint64>(text.size());
    };
    bool saved = false;
    const QFileInfo target(file);
    if (target.exists() && !target.isFile()) {
        // A device or a pipe is written into: renaming onto it would replace it.
        QFile out(file);
        saved = writeAll(out);
    } else {
        // Replaced whole or not at all.
        QSaveFile out(file);
        saved = writeAll(out) && out.commit();
    }
    // Any failure, whether in opening, writing or committing, gives one message titled with the
    // program title from settings.
    if (!saved)
        m_messages.show("レポートを保存できませんでした", m_settings.appTitle);
}

void MainWindow::openImage()
{
    QFileDialog dialog(this, QStringLiteral("イメージファイルを開く"));
    dialog.setObjectName(QStringLiteral("openImageDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("ディスクイメージ (*.iso *.img *.udf)"),
                           QStringLiteral("すべてのファイル (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The file is examined aside: it may lie on a slow or stuck medium.
    m_form->openImage(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

void MainWindow::showPicture()
{
    // Made once, kept and owned by this window; it pulls the form's trace and reads through the
    // two callbacks whenever it needs them, and it starts with the disc kind known so far.
    if (!m_picture) {
        m_picture = new RunPictureWindow([this] { return m_form->runTrace(); },
                                         [this] { return m_form->runReads(); }, this);
        m_picture->setFont(font());
        m_picture->setDiscKind(m_discKind);
    }
    m_picture->show();
    m_picture->raise();
    m_picture->activateWindow();
}

void MainWindow::startFrames()
{
    // The first frame runs at once rather than one interval later.
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
    frame();
}

void MainWindow::frame()
{
    // The order within a frame is fixed: the form first looks at the run at the current time, then
    // the current-file caption shows any read wait, and only then is the feed's collected work
    // applied.
    m_form->watchRun(FrameScheduler::Clock::now());
    m_currentFileCaption->show(m_form->readWait());
    if (const std::optional<ViewFeed::Question> question = m_feed->apply()) {
        // Shown from the event loop itself, never from inside this frame.
        QMetaObject::invokeMethod(
            this, [this, question = *question] { ask(question); }, Qt::QueuedConnection);
    }
    // The timer stops only once no run goes on and the feed has nothing left; startFrames starts
    // it again.
    if (!m_form->isRunning() && m_feed->idle())
        m_frameTimer.stop();
}

void MainWindow::ask(const ViewFeed::Question& question)
{
    // After shutdown no box is shown, but the question is still answered so the run can go on; the
    // frame that follows applies whatever the answer released.
    if (!m_shutDown)
        m_messages.show(question.text, question.title);
    m_feed->answer();
    frame();
}

void MainWindow::flushViews()
{
    // Any question that apply returns is not asked here.
    m_feed->apply();
    // The scheduler then pushes the adapters' waiting updates to the widgets at once.
    m_scheduler.flush();
}

void MainWindow::start()
{
    // The form fills the views and they are flushed before the window shows, and the layout is
    // activated so that the fixed size is known before centring.
    m_form->start();
    flushViews();
    layout()->activate();
    centreOnScreen(this);
    m_checkButtonWidget->setFocus();
    show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing is never refused. A second close of a closed window runs no second shutdown.
    event->accept();
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The window is marked closing, and the form quits before the feed is released.
    m_window.markClosing();
    m_form->quit();
    if (m_picture)
        m_picture->close();
    // A run waiting on a question goes on to its end unanswered.
    m_feed->release();
    // The closed handler runs last, after every step of shutdown.
    if (m_closed)
        m_closed();
}

}  // namespace velloran
