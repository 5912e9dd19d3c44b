#include "platform/qt/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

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
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

constexpr int ClientWidthTwips = 6780;
constexpr int ClientHeightTwips = 8205;

template <class Widget>
Widget* control(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    placeInTwips(widget, left, top, width, height);
    return widget;
}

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

MainWindow::MainWindow(Module1& settings, FileServices& files, MessageBox* messages,
                       QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings),
      m_files(files),
      m_yield(m_scheduler),
      m_ownMessages(messages ? nullptr : std::make_unique<QtMessageBox>(&m_scheduler)),
      m_messages(messages ? *messages : *m_ownMessages),
      m_window(this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velloran"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    buildControls();
    buildMenu();

    m_list1 = std::make_unique<QtListBox>(m_list1Widget);
    m_listView1 = std::make_unique<QtListView>(m_listView1Widget, m_scheduler);
    m_listView2 = std::make_unique<QtListView>(m_listView2Widget, m_scheduler);
    m_listView3 = std::make_unique<QtListView>(m_listView3Widget, m_scheduler);
    m_label1Caption = std::make_unique<QtLabel>(m_label1, m_scheduler);
    m_label2Caption = std::make_unique<QtLabel>(m_label2, m_scheduler);
    m_label4Caption = std::make_unique<QtLabel>(m_label4, m_scheduler);
    m_bar1 = std::make_unique<QtProgressBar>(m_progressBar1, m_scheduler);
    m_bar2 = std::make_unique<QtProgressBar>(m_progressBar2, m_scheduler);
    m_bar3 = std::make_unique<QtProgressBar>(m_progressBar3, m_scheduler);
    m_text1 = std::make_unique<QtPlainTextBox>(m_text1Widget, m_scheduler);
    m_command1 = std::make_unique<QtButton>(m_command1Widget);
    m_command4 = std::make_unique<QtButton>(m_command4Widget);

    // ListView1 and ListView2 carry one boolean display property that nothing reads: they
    // select whole rows, ListView3 single cells.
    m_listView1Widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView1Widget->setAllColumnsShowFocus(true);
    m_listView2Widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView2Widget->setAllColumnsShowFocus(true);
    m_listView3Widget->setSelectionBehavior(QAbstractItemView::SelectItems);

    m_dialogs = std::make_unique<QtDialogHost>(m_settings, m_files, m_messages, m_window);
    const MainViews views{m_window,        *m_list1,         *m_listView1,     *m_listView2,
                          *m_listView3,    *m_label1Caption, *m_label2Caption, *m_label4Caption,
                          *m_bar1,         *m_bar2,          *m_bar3,          *m_text1,
                          *m_command1,     *m_command4};
    m_form = std::make_unique<Form1>(m_settings, views, m_files, m_messages, m_yield, *m_dialogs);
    wire();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    const int dpi = logicalDpiX();
    client->setFixedSize(twipsToPixels(ClientWidthTwips, dpi),
                         twipsToPixels(ClientHeightTwips, dpi));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    label(client, "Label5", QStringLiteral("CD/DVDドライブリスト"), 120, 360, 1815, 255);
    label(client, "Label3", QStringLiteral("選択したドライブのファイルリスト"), 2880, 360, 2535,
          255);
    m_list1Widget = control<QListWidget>(client, "List1", 120, 600, 1815, 780);
    m_listView1Widget = control<QTreeView>(client, "ListView1", 2040, 600, 4575, 1935);
    m_command3Widget =
        button(client, "Command3", QStringLiteral("ドライブリスト更新"), 120, 1440, 1815, 375);
    m_command1Widget = button(client, "Command1", QStringLiteral("チェック"), 120, 1920, 1815, 615);
    m_command4Widget = button(client, "Command4", QStringLiteral("中断"), 120, 1920, 1815, 615);
    m_command4Widget->hide();

    m_label4 = label(client, "Label4", QStringLiteral("チェック中のファイル:"), 240, 2760, 3615,
                     375);
    m_progressBar3 = control<QProgressBar>(client, "ProgressBar3", 3960, 2760, 2655, 255);
    m_label1 = label(client, "Label1", QStringLiteral("ファイル数:"), 240, 3120, 3615, 255);
    m_progressBar1 = control<QProgressBar>(client, "ProgressBar1", 3960, 3120, 2655, 255);
    m_label2 = label(client, "Label2", QStringLiteral("ファイルサイズ: "), 240, 3480, 3615, 255);
    m_progressBar2 = control<QProgressBar>(client, "ProgressBar2", 3960, 3480, 2655, 255);
    for (QLabel* counter : {m_label4, m_label1, m_label2})
        counter->setFont(gothicFont(counter->font()));

    label(client, "Label6", QStringLiteral("正常なファイル"), 120, 3880, 1215, 255);
    m_listView3Widget = control<QTreeView>(client, "ListView3", 120, 4080, 6495, 1215);
    label(client, "Label7", QStringLiteral("エラーのあったファイル"), 120, 5400, 1935, 180);
    m_listView2Widget = control<QTreeView>(client, "ListView2", 120, 5640, 6495, 1455);
    QLabel* label8 = label(client, "Label8", QStringLiteral("その他のエラー"), 120, 7120, 1335, 255);
    label8->setFont(proportionalGothicFont(label8->font()));

    m_text1Widget = control<QPlainTextEdit>(client, "Text1", 120, 7320, 6495, 735);
    m_text1Widget->setReadOnly(true);
    m_text1Widget->setUndoRedoEnabled(false);
    m_text1Widget->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    m_text1Widget->setFocusPolicy(Qt::StrongFocus);
    m_text1Widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text1Widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    setTabOrder(m_command1Widget, m_listView1Widget);
    setTabOrder(m_listView1Widget, m_list1Widget);
    setTabOrder(m_list1Widget, m_command3Widget);
    setTabOrder(m_command3Widget, m_command4Widget);
    setTabOrder(m_command4Widget, m_listView2Widget);
    setTabOrder(m_listView2Widget, m_listView3Widget);
    setTabOrder(m_listView3Widget, m_text1Widget);
}

void MainWindow::buildMenu()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("ファイル"));
    file->menuAction()->setObjectName(QStringLiteral("FILE"));
    QAction* end = file->addAction(QStringLiteral("終了"));
    end->setObjectName(QStringLiteral("END"));

    QMenu* settings = bar->addMenu(QStringLiteral("設定"));
    settings->menuAction()->setObjectName(QStringLiteral("SETTEI"));
    QAction* readSize = settings->addAction(QStringLiteral("読み込みバイト設定"));
    readSize->setObjectName(QStringLiteral("READBYTEF"));
    QAction* rescue = settings->addAction(QStringLiteral("レスキュー設定"));
    rescue->setObjectName(QStringLiteral("RESCUEM"));

    // Menus are windows of their own, which take no font from this one.
    file->setFont(font());
    settings->setFont(font());
    QAction* version = bar->addAction(QStringLiteral("バージョン情報"));
    version->setObjectName(QStringLiteral("VER"));

    connect(end, &QAction::triggered, this, [this] { m_form->END_Click(); });
    connect(readSize, &QAction::triggered, this, [this] { m_form->READBYTEF_Click(); });
    connect(rescue, &QAction::triggered, this, [this] { m_form->RESCUEM_Click(); });
    connect(version, &QAction::triggered, this, [this] { m_form->VER_Click(); });
}

void MainWindow::wire()
{
    connect(m_command1Widget, &QPushButton::clicked, this, [this] { m_form->Command1_Click(); });
    connect(m_command3Widget, &QPushButton::clicked, this, [this] { m_form->Command3_Click(); });
    connect(m_command4Widget, &QPushButton::clicked, this, [this] { m_form->Command4_Click(); });
    connect(m_listView1Widget, &QTreeView::clicked, this, [this] { m_form->ListView1_Click(); });
}

void MainWindow::start()
{
    m_form->Form_Load();
    m_scheduler.flush();
    layout()->activate();
    centreOnScreen(this);
    m_command1Widget->setFocus();
    show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing is never refused. A second close of a closed window runs no second shutdown.
    event->accept();
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_window.markClosing();
    m_form->Form_Unload();
}

}  // namespace velloran
