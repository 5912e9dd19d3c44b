/*
 * Drives the Qt main window over a fake file service and checks its layout, fonts, list columns,
 * menus and focus order, and how clicks and menu commands reach the form and the settings. Each
 * fixture test starts with a fixed drive C, two optical drives E and F labelled DISC and OTHER,
 * and three files on E. It starts the window and waits until the first drive refresh is done, so E
 * is selected. The tests that need a stalled catalogue build their own window over a HeldCatalogue
 * and release it by hand. Work on other threads is awaited with runEventsUntil.
 */
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "HeldCatalogue.h"
#include "QtTestSupport.h"
#include "fakes/FakeDriveSpeed.h"
#include "fakes/FakeFileServices.h"
#include "fakes/FakeViews.h"
#include "platform/qt/ListViewModel.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/RunPictureWindow.h"
#include "support/TempDir.h"

namespace velloran {
namespace {

using qttest::px;
using qttest::twipsRect;

class MainWindowTest : public ::testing::Test {
protected:
    // The destructor body runs before any member is destroyed, so questions still out on their
    // threads come back while `files` and the window still exist.
    ~MainWindowTest() override { qttest::waitForQuestions(); }

    MainWindowTest()
    {
        // The fixed drive C is given alongside the optical ones; only E and F reach the drive
        // list, which holds two rows.
        files.addDrive('C', DriveType::Fixed);
        files.addDrive('E', DriveType::Optical, true, "DISC");
        files.addDrive('F', DriveType::Optical, true, "OTHER");
        // Sizes of 1000, 1024 and 0 bytes give the check a plain file, a file of exactly 1024
        // bytes and an empty one, the last two in a subfolder.
        files.addFile("E:\\A.TXT", 1000);
        files.addFile("E:\\DOCS\\B.TXT", 1024);
        files.addFile("E:\\DOCS\\C.TXT", 0);
        // The drive list fills asynchronously, so the fixture waits for the refresh to end; every
        // test then begins with E, the first optical drive, selected.
        window.start();
        EXPECT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    }

    // Searches every descendant of the window by object name. A missing name records a failure
    // that carries the name, but the function still returns null, so callers that dereference the
    // result assert first.
    template <class T> T* named(const char* name)
    {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Reaches the ListViewModel behind a named tree view, so a test can read totalRows and cell
    // text from the model rather than from the view.
    ListViewModel& rows(const char* name)
    {
        return *qobject_cast<ListViewModel*>(named<QTreeView>(name)->model());
    }

    // The members are built in this order and destroyed in reverse. The window is declared last
    // because it takes the settings, the files and the message box, and those must outlive it.
    Settings settings;
    fakes::FakeFileServices files;
    fakes::FakeMessageBox messages{"messages", nullptr};
    MainWindow window{settings, files, &messages};
};

TEST_F(MainWindowTest, EveryControlHasItsKindCaptionAndPlace)
{
    // Positions are in twips and go through twipsRect at the window's DPI. At 96 DPI, 120, 360,
    // 1815, 255 gives 8, 24, 121, 17 pixels. A null caption skips the text check; an empty caption
    // requires empty text.
    struct Control {
        const char* name;
        const char* kind;
        const char* caption;
        int left, top, width, height;
    };
    // checkButton and abortButton share one rectangle; the checks after the loop show that only
    // checkButton is shown at start.
    const Control controls[] = {
        {"driveListCaption", "QLabel", "CD/DVDドライブリスト", 120, 360, 1815, 255},
        {"fileListCaption", "QLabel", "選択したドライブのファイルリスト", 2880, 360, 2535, 255},
        {"driveList", "QListWidget", nullptr, 120, 600, 1815, 780},
        {"fileList", "QTreeView", nullptr, 2040, 600, 4575, 1935},
        {"refreshButton", "QPushButton", "ドライブリスト更新", 120, 1440, 1815, 375},
        {"checkButton", "QPushButton", "チェック", 120, 1920, 1815, 615},
        {"abortButton", "QPushButton", "中断", 120, 1920, 1815, 615},
        {"currentFileLabel", "QLabel", "チェック中のファイル:", 240, 2760, 3615, 375},
        {"fileProgressBar", "QProgressBar", nullptr, 3960, 2760, 2655, 255},
        {"fileCountLabel", "QLabel", "ファイル数:", 240, 3120, 3615, 255},
        {"filesBar", "QProgressBar", nullptr, 3960, 3120, 2655, 255},
        {"byteCountLabel", "QLabel", "ファイルサイズ: ", 240, 3480, 3615, 255},
        {"bytesBar", "QProgressBar", nullptr, 3960, 3480, 2655, 255},
        {"checkedListCaption", "QLabel", "正常なファイル", 120, 3880, 1215, 255},
        {"checkedList", "QTreeView", nullptr, 120, 4080, 6495, 1215},
        {"errorListCaption", "QLabel", "エラーのあったファイル", 120, 5400, 1935, 180},
        {"errorList", "QTreeView", nullptr, 120, 5640, 6495, 1455},
        {"otherErrorsCaption", "QLabel", "その他のエラー", 120, 7120, 1335, 255},
        {"otherErrorsBox", "QPlainTextEdit", "", 120, 7320, 6495, 735},
    };
    QWidget* client = window.centralWidget();
    // 6780 by 8205 twips is 452 by 547 pixels at 96 DPI.
    EXPECT_EQ(client->size(), QSize(px(6780, &window), px(8205, &window)));
    for (const Control& c : controls) {
        auto* widget = named<QWidget>(c.name);
        // named() only records a failure on null, and the loop dereferences `widget`, so this
        // stops the test at once.
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        // Each control is a direct child of the central widget, so its geometry is measured from
        // the client area's corner.
        EXPECT_EQ(widget->parentWidget(), client) << c.name;
        EXPECT_EQ(widget->geometry(), twipsRect(c.left, c.top, c.width, c.height, &window))
            << c.name;
        if (!c.caption)
            continue;
        QString text;
        // The caption is read from whichever of the three kinds the widget is. Any other kind
        // leaves `text` empty, so giving it a caption would fail.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            text = edit->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.name;
    }

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velloran"));
    EXPECT_FALSE(window.windowIcon().isNull());
    // Equal minimum and maximum sizes leave the window no room to resize.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed border";
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_TRUE(named<QPushButton>("checkButton")->isVisible());
    EXPECT_TRUE(named<QPushButton>("abortButton")->isHidden());
    EXPECT_TRUE(named<QPlainTextEdit>("otherErrorsBox")->isReadOnly());
    EXPECT_EQ(named<QPlainTextEdit>("otherErrorsBox")->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOn);
    // The file and error lists select whole rows, while the checked list selects single cells.
    EXPECT_EQ(named<QTreeView>("fileList")->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(named<QTreeView>("errorList")->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(named<QTreeView>("checkedList")->selectionBehavior(), QAbstractItemView::SelectItems);
}

TEST_F(MainWindowTest, CountersUseAFixedPitchGothic)
{
    // The order of the families is checked exactly, because the order is the fallback order.
    const QStringList gothic{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                             QStringLiteral("Noto Sans Mono CJK JP")};
    for (const char* name : {"fileCountLabel", "byteCountLabel", "currentFileLabel"}) {
        const QFont font = named<QLabel>(name)->font();
        EXPECT_EQ(font.families(), gothic) << name;
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 9) << name;
        // What the counters rely on: digits, blanks and commas line up, kana are twice as wide.
        const QFontMetrics metrics(font);
        const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
        // " ,1" is three characters, so it must take exactly three digit widths. A proportional
        // font would fail here.
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral(" ,1")), 3 * digit) << name;
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("ア")), 2 * digit) << name;
    }
    const QFont captionFont = named<QLabel>("otherErrorsCaption")->font();
    EXPECT_EQ(captionFont.families(),
              (QStringList{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")}));
    EXPECT_DOUBLE_EQ(captionFont.pointSizeF(), 8.25);
}

// Widths are in twips and are converted with the view's own DPI. `right` says that the header
// carries right alignment; only the Size column has it.
TEST_F(MainWindowTest, ListsHaveTheirColumns)
{
    struct Column {
        const char* title;
        int width;
        bool right;
    };
    struct List {
        const char* name;
        std::vector<Column> columns;
    };
    const List lists[] = {
        {"fileList", {{"No", 500, false}, {"File", 2600, false}, {"Size", 1000, true}}},
        {"errorList", {{"No", 500, false}, {"File", 2000, false}, {"Error", 4700, false}}},
        {"checkedList", {{"No", 500, false}, {"File", 4000, false}}},
    };
    for (const List& list : lists) {
        auto* view = named<QTreeView>(list.name);
        // Asserted, so the column loop below never asks for a header past the model's columns.
        ASSERT_EQ(view->model()->columnCount(), static_cast<int>(list.columns.size())) << list.name;
        EXPECT_FALSE(view->rootIsDecorated());
        EXPECT_TRUE(view->uniformRowHeights());
        for (int n = 0; n < static_cast<int>(list.columns.size()); ++n) {
            const Column& column = list.columns[n];
            EXPECT_EQ(view->model()->headerData(n, Qt::Horizontal).toString(),
                      QString::fromUtf8(column.title));
            EXPECT_EQ(view->header()->sectionSize(n), px(column.width, view)) << column.title;
            const auto align = Qt::Alignment(
                view->model()->headerData(n, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
            // The alignment comes from the model's TextAlignmentRole for the header, not from the
            // header view.
            EXPECT_EQ(bool(align & Qt::AlignRight), column.right) << list.name << column.title;
        }
    }
}

TEST_F(MainWindowTest, MenuBarHasItsMenusAndCommands)
{
    const QList<QAction*> bar = window.menuBar()->actions();
    // Asserted, so that bar[n] below stays within range.
    ASSERT_EQ(bar.size(), 3);
    struct Entry {
        const char* name;
        const char* caption;
        std::vector<std::pair<const char*, const char*>> items;
    };
    const Entry entries[] = {
        {"fileMenu",
         "ファイル",
         {{"openImageAction", "イメージファイルを開く..."},
          {"pictureAction", "読み取りの様子..."},
          {"quitAction", "終了"}}},
        {"settingsMenu",
         "設定",
         {{"blockSizeAction", "読み込みバイト設定"},
          {"rescueAction", "レスキュー設定"},
          {"checksumAction", "チェックサム設定"},
          {"speedMenu", "読み取り速度"},
          {"mapModeAction", "エラーの後も読み続ける"},
          {"retriesMenu", "読めない部分の再試行"}}},
        {"aboutAction", "バージョン情報", {}},
    };
    for (int n = 0; n < 3; ++n) {
        const Entry& entry = entries[n];
        EXPECT_EQ(bar[n]->objectName(), QString::fromLatin1(entry.name));
        EXPECT_EQ(bar[n]->text(), QString::fromUtf8(entry.caption));
        QMenu* menu = bar[n]->menu();
        // An entry with no items stands for a command on the menu bar itself, so its action must
        // have no menu to open.
        if (entry.items.empty()) {
            EXPECT_EQ(menu, nullptr) << "a command on the bar itself";
            continue;
        }
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = menu->actions();
        // The cast is to qsizetype, so both sides of the comparison have the same type as QList's
        // size.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(entry.items.size()));
        for (std::size_t i = 0; i < entry.items.size(); ++i) {
            EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(entry.items[i].first));
            EXPECT_EQ(items[i]->text(), QString::fromUtf8(entry.items[i].second));
        }
    }
}

TEST_F(MainWindowTest, TabOrderAndFocus)
{
    auto* checkButton = named<QPushButton>("checkButton");
    // abortButton is hidden at start but still has its place in the chain.
    const std::vector<std::string> order{"checkButton",   "fileList",      "driveList",
                                         "refreshButton", "abortButton",   "errorList",
                                         "checkedList",   "otherErrorsBox"};
    // focusChain follows nextInFocusChain from checkButton and keeps only the listed names, in the
    // order first met. Widgets between them are skipped, but the order of the listed ones must
    // match.
    EXPECT_EQ(qttest::focusChain(checkButton, order), order);
    EXPECT_EQ(window.focusWidget(), checkButton);
}

TEST_F(MainWindowTest, StartUpFillsTheDriveListAndSelectionsReachTheLogic)
{
    auto* driveList = named<QListWidget>("driveList");
    // Two rows, because the fixed drive C is left out.
    ASSERT_EQ(driveList->count(), 2);
    EXPECT_EQ(driveList->currentRow(), 0);
    EXPECT_EQ(window.form().state().discRoot, "E:\\");
    driveList->setCurrentRow(1);  // as a click or an arrow key does
    EXPECT_EQ(window.form().state().discRoot, "F:\\");

    // A refresh goes back to the first row and to E, even though F had been chosen.
    named<QPushButton>("refreshButton")->click();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    EXPECT_EQ(driveList->currentRow(), 0);
    EXPECT_EQ(window.form().state().discRoot, "E:\\");
}

// ファイル → イメージファイルを開く...: the file chosen in the dialog joins the drive list.
TEST_F(MainWindowTest, TheOpenImageItemAddsTheChosenImageToTheDriveList)
{
    const test::TempDir tmp;
    const std::string image = (tmp / "disc.iso").string();
    const std::string notes = (tmp / "notes.txt").string();
    // Both files are created empty on disk, so the dialog can select files that exist. Each
    // temporary QFile closes at the end of its statement.
    for (const std::string& file : {image, notes})
        QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    // Only `image` is registered with the fake, as drive G labelled IMAGE. `notes` stays an
    // ordinary file.
    files.addImage(image, 'G', "IMAGE");
    auto choose = [&](const std::string& file) {
        // Queued before trigger(), so it runs inside the dialog's own event loop once the dialog
        // is the active modal widget. It picks the file and accepts, as a user would.
        QTimer::singleShot(0, [file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), QStringLiteral("openImageDialog"));
            dialog->selectFile(QString::fromStdString(file));
            // The call goes through QDialog's interface; since accept is virtual, the file
            // dialog's own accept still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        named<QAction>("openImageAction")->trigger();
        EXPECT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    };

    // A file that is not an image leaves the list at two rows. The message arrives later, so the
    // test waits for it.
    choose(notes);
    auto* driveList = named<QListWidget>("driveList");
    ASSERT_EQ(driveList->count(), 2);
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown.back(),
              std::make_pair(std::string("ISO 9660またはUDFのイメージではありません"),
                             std::string("Velloran")));

    // An image joins the list as a third row and becomes the selection and the disc root. The
    // count of one shows it added no message.
    choose(image);
    ASSERT_EQ(driveList->count(), 3);
    EXPECT_EQ(driveList->item(2)->text(), QStringLiteral("G:\\IMAGE"));
    EXPECT_EQ(driveList->currentRow(), 2);
    EXPECT_EQ(window.form().state().discRoot, "G:\\");
    EXPECT_EQ(messages.shown.size(), 1u);
}

// 設定 → エラーの後も読み続ける: map mode for the next run, and its retries only with it.
TEST_F(MainWindowTest, TheMapModeItemSetsTheModeAndItsRetries)
{
    auto* mapMode = named<QAction>("mapModeAction");
    QMenu* retries = named<QAction>("retriesMenu")->menu();
    ASSERT_NE(retries, nullptr);
    std::vector<std::string> items;
    for (QAction* action : retries->actions())
        items.push_back(action->text().toStdString() + (action->isChecked() ? " *" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"しない *", "1回", "2回", "3回"}));
    EXPECT_FALSE(mapMode->isChecked());
    // The retries submenu stays greyed while map mode is off.
    EXPECT_FALSE(retries->isEnabled());

    mapMode->trigger();
    EXPECT_TRUE(settings.mapMode);
    EXPECT_TRUE(retries->isEnabled());
    named<QAction>("retries2Action")->trigger();
    EXPECT_EQ(settings.retries, 2);
    // Triggering the checkable action again turns map mode off and greys the retries once more.
    mapMode->trigger();
    EXPECT_FALSE(settings.mapMode);
    EXPECT_FALSE(retries->isEnabled());
}

// 設定 → 読み取り速度: the chosen drive is asked aside; a drive or image that cannot take it
// greys the items with the reason, until another drive is chosen.
TEST_F(MainWindowTest, TheSpeedItemsAskTheChosenDriveAndShowWhyNot)
{
    // The fake records each question as a drive letter and a speed, and gives back `answer`.
    fakes::FakeDriveSpeed speed;
    window.setDriveSpeed(&speed);
    auto* menu = named<QAction>("speedMenu")->menu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (QAction* action : menu->actions())
        items.push_back(action->objectName().toStdString() + " " + action->text().toStdString());
    EXPECT_EQ(items,
              (std::vector<std::string>{"speedMaxAction 最大", "speed16Action 16x",
                                        "speed8Action 8x", "speed4Action 4x", "speed2Action 2x"}));
    EXPECT_TRUE(named<QAction>("speedMaxAction")->isChecked());

    named<QAction>("speed8Action")->trigger();
    // Each speed is asked on another thread, so the test waits until QtTaskRunner has none in
    // flight before the next trigger.
    ASSERT_TRUE(qttest::runEventsUntil([&] { return QtTaskRunner::inFlight() == 0; }));
    named<QAction>("speedMaxAction")->trigger();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return QtTaskRunner::inFlight() == 0; }));
    // Both questions go to E, the drive selected by the fixture, and the maximum speed is asked as
    // 0.
    EXPECT_EQ(speed.asked, (std::vector<std::pair<char, int>>{{'E', 8}, {'E', 0}}));
    EXPECT_TRUE(named<QAction>("speed4Action")->isEnabled());

    // From now on the fake answers that the drive is an image. Since the answer comes later, the
    // wait is for the items to grey.
    speed.answer = {SpeedAnswer::Kind::DiscImage};
    named<QAction>("speed4Action")->trigger();
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return !named<QAction>("speed2Action")->isEnabled(); }));
    EXPECT_EQ(named<QAction>("speed2Action")->toolTip().toStdString(),
              "ディスクイメージには読み取り速度を設定できません");
    speed.answer = {SpeedAnswer::Kind::Refused, 5};
    // Choosing another drive makes the items usable again at once, before any question is asked.
    named<QListWidget>("driveList")->setCurrentRow(1);
    EXPECT_TRUE(named<QAction>("speed2Action")->isEnabled());
    named<QAction>("speed2Action")->trigger();
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return !named<QAction>("speed2Action")->isEnabled(); }));
    EXPECT_EQ(named<QAction>("speedMaxAction")->toolTip().toStdString(),
              "ドライブが速度の設定を受け付けませんでした (5)");
    // The refused question went to F, the drive now chosen, with 2 for the 2x item.
    EXPECT_EQ(speed.asked.back(), (std::pair<char, int>{'F', 2}));
}

// Each run asks its drive aside what kind of disc it holds, and the picture tells its speeds in
// that kind's multiples, whether it was open during the run or opened after.
TEST_F(MainWindowTest, EachRunAsksItsDiscsKindForThePicture)
{
    fakes::FakeDriveSpeed speed;
    // E answers DVD and F answers CD when a run asks its drive's kind.
    speed.kinds = {{'E', DiscKind::Dvd}, {'F', DiscKind::Cd}};
    window.setDriveSpeed(&speed);
    // This counts the window's own kind questions, not QtTaskRunner's.
    const auto kindAnswered = [] { return MainWindow::questionsInFlight() == 0; };

    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));
    ASSERT_TRUE(qttest::runEventsUntil(kindAnswered));
    // The picture is opened after the first run and still shows that run's kind.
    window.showPicture();
    EXPECT_EQ(window.picture()->discKind(), DiscKind::Dvd);

    // The second run, on F, happens while the picture is open, and the open picture switches to
    // CD.
    named<QListWidget>("driveList")->setCurrentRow(1);
    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));
    ASSERT_TRUE(qttest::runEventsUntil(kindAnswered));
    EXPECT_EQ(window.picture()->discKind(), DiscKind::Cd);
    // One kind question per run, in the order of the runs.
    EXPECT_EQ(speed.kindsAsked(), (std::vector<char>{'E', 'F'}));
    window.picture()->close();
}

// At start-up too the labels are asked aside: the window comes at once, its drive list empty
// until the discs answer, and a check meanwhile has no drive to list.
TEST(MainWindowRefresh, AStuckLabelAtStartUpHoldsOnlyTheDriveList)
{
    fakes::FakeFileServices files;
    files.addDrive('E', DriveType::Optical, true, "DISC");
    // Every call goes on to `files`; only the held questions wait, each for at most 30 seconds, or
    // until release().
    qttest::HeldCatalogue catalogue(files);
    // Matched by prefix, so this holds "volumeLabel E:\" and no other question.
    catalogue.hold("volumeLabel E:");
    fakes::FakeMessageBox messages{"MsgBox", nullptr};
    Settings settings;
    // The catalogue is passed separately from `files`, so the window asks its drives and labels
    // through the held wrapper.
    MainWindow window(settings, files, &messages, nullptr, &catalogue);
    window.start();
    // The window is up at once, although the label it needs is held.
    EXPECT_TRUE(window.isVisible());
    auto* driveList = window.findChild<QListWidget*>(QStringLiteral("driveList"));
    // Once the label has been asked, its thread is known to be waiting on the hold.
    ASSERT_TRUE(qttest::runEventsUntil([&] { return catalogue.asked("volumeLabel") >= 1; }));
    // Timers keep firing while the label is held, so the event loop is not blocked.
    ASSERT_TRUE(qttest::timersFire());
    EXPECT_EQ(driveList->count(), 0);
    EXPECT_TRUE(window.form().refreshingDrives());
    // With nothing in the list yet, a check shows the message that no drive is selected.
    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));
    EXPECT_EQ(messages.shown,
              (decltype(messages.shown){{"CD/DVDドライブが選択されていません", "Velloran"}}));

    catalogue.release();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    ASSERT_EQ(driveList->count(), 1);
    EXPECT_EQ(driveList->item(0)->text(), QStringLiteral("E:\\DISC"));
    EXPECT_EQ(window.form().state().discRoot, "E:\\");
    // The locals die at the end of this scope, so the questions must be back first.
    qttest::waitForQuestions();
}

TEST(MainWindowRefresh, AStuckLabelLeavesTheWindowAnsweringAndTheListAsItWas)
{
    fakes::FakeFileServices files;
    files.addDrive('C', DriveType::Fixed);
    files.addDrive('E', DriveType::Optical, true, "DISC");
    files.addDrive('F', DriveType::Optical, true, "OTHER");
    // Nothing is held yet, so the start-up refresh ends normally.
    qttest::HeldCatalogue catalogue(files);
    fakes::FakeMessageBox messages{"MsgBox", nullptr};
    Settings settings;
    MainWindow window(settings, files, &messages, nullptr, &catalogue);
    window.start();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    auto* driveList = window.findChild<QListWidget*>(QStringLiteral("driveList"));
    ASSERT_EQ(driveList->count(), 2);

    // The rescue dialog's drive box asks its labels aside too: let those come back first.
    ASSERT_TRUE(qttest::runEventsUntil([] {
        // The rescue dialog is built hidden at start-up. Its driveCombo sets labelsPending while
        // its own label questions are out, and those must not be counted below.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* combo : top->findChildren<QComboBox*>(QStringLiteral("driveCombo"))) {
                if (combo->property("labelsPending").toBool())
                    return false;
            }
        }
        return MainWindow::questionsInFlight() == 0;
    }));
    // The count before the hold lets the wait below tell the refresh's own label question apart.
    const int askedAtStart = catalogue.asked("volumeLabel");
    // The prefix "volumeLabel" holds every label question. "NEW-" goes in front of every label
    // answered from now on, also after release, since release() clears only the hold.
    catalogue.hold("volumeLabel", "NEW-");
    window.findChild<QPushButton*>(QStringLiteral("refreshButton"))->click();
    // The click has returned with the label still held: the window goes on answering, and the
    // list it had stays, selection and all, until the answer comes.
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return catalogue.asked("volumeLabel") == askedAtStart + 1; }));
    EXPECT_TRUE(window.form().refreshingDrives());
    // Until the answer comes, the old rows and the selection on E stay as they were.
    EXPECT_EQ(driveList->count(), 2);
    EXPECT_EQ(driveList->item(0)->text(), QStringLiteral("E:\\DISC"));
    EXPECT_EQ(window.form().state().discRoot, "E:\\");
    ASSERT_TRUE(qttest::timersFire());

    catalogue.release();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    ASSERT_EQ(driveList->count(), 2);
    // Both labels now carry the prefix, because it outlives the hold.
    EXPECT_EQ(driveList->item(0)->text(), QStringLiteral("E:\\NEW-DISC"));
    EXPECT_EQ(driveList->item(1)->text(), QStringLiteral("F:\\NEW-OTHER"));
    // The form's label for the selected disc follows the newly answered label.
    EXPECT_EQ(window.form().state().discLabel, "NEW-DISC");
    qttest::waitForQuestions();
}

TEST_F(MainWindowTest, CheckButtonRunsTheCheckIntoTheViews)
{
    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));

    // The only message is the one at the end of the run, titled Velloran.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].second, "Velloran");
    ListViewModel& fileList = rows("fileList");
    ASSERT_EQ(fileList.totalRows(), 3);
    // The view's own row count equals the model's total, so all three rows are shown.
    EXPECT_EQ(named<QTreeView>("fileList")->model()->rowCount(), 3);
    // Row 1, column 2 gives the first file's path, which is the File column of No, File, Size, so
    // rows and columns count from 1 here.
    EXPECT_EQ(fileList.text(1, 2), "E:\\A.TXT");
    EXPECT_EQ(fileList.text(2, 2), "E:\\DOCS\\B.TXT");
    // All three files passed the check, so each is in the checked list and none is in the error
    // list.
    EXPECT_EQ(rows("checkedList").totalRows(), 3);
    EXPECT_EQ(rows("errorList").totalRows(), 0);
    EXPECT_TRUE(named<QPushButton>("checkButton")->isVisibleTo(&window));
    EXPECT_TRUE(named<QPushButton>("abortButton")->isHidden());
    // After the run the buttons are back as at start, the files bar reads 0 and the file count
    // label no longer shows its bare caption.
    EXPECT_EQ(named<QProgressBar>("filesBar")->value(), 0);
    EXPECT_NE(named<QLabel>("fileCountLabel")->text(), QStringLiteral("ファイル数:"));
}

TEST_F(MainWindowTest, ListsReferToTheRunsStoredPathsInsteadOfCopyingThem)
{
    files.failRead("E:\\DOCS\\B.TXT", 0, 0, 23);
    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));

    // The failed read puts B.TXT, and only B.TXT, in the error list.
    ASSERT_EQ(rows("errorList").totalRows(), 1);
    EXPECT_EQ(rows("errorList").text(1, 2), "E:\\DOCS\\B.TXT");
    // Each path is held by the run, and referred to by every list that shows it.
    struct Case {
        const char* path;
        long holders;
    };
    const Case cases[] = {
        {"E:\\A.TXT", 5},        // run, its record, its trace, fileList, checkedList
        {"E:\\DOCS\\B.TXT", 6},  // and errorList
        {"E:\\DOCS\\C.TXT", 6},  // and the watch of the run's reads, at the last file
    };
    // Each listed path is a shared pointer, so use_count counts every list and record that holds
    // the same string.
    const std::vector<ListedFile>& listed = window.form().state().listedFiles;
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t n = 0; n < listed.size(); ++n) {
        EXPECT_EQ(*listed[n].path, cases[n].path);
        EXPECT_EQ(listed[n].path.use_count(), cases[n].holders) << cases[n].path;
    }

    // A new run lets go of the last run's paths.
    const std::weak_ptr<const std::string> lastRunPath = listed.front().path;
    // The second run fails at listing the root of E, yet it still replaces the first run's state.
    files.failOn(fakes::FakeFileServices::Op::ListFolder, "E:\\", 5);
    ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton"));
    // Once the old run is replaced, nothing holds its paths any more.
    EXPECT_TRUE(lastRunPath.expired());
}

TEST_F(MainWindowTest, MenuCommandsOpenTheirWindowsAndEndClosesAll)
{
    QtDialogHost& host = window.dialogs();
    // The rescue dialog exists before any command, but it is hidden.
    ASSERT_NE(host.rescueDialog(), nullptr) << "loaded hidden at start-up";
    EXPECT_FALSE(host.rescueDialog()->isVisible());

    named<QAction>("blockSizeAction")->trigger();
    named<QAction>("rescueAction")->trigger();
    named<QAction>("checksumAction")->trigger();
    named<QAction>("aboutAction")->trigger();
    ASSERT_NE(host.blockSizeDialog(), nullptr);
    ASSERT_NE(host.checksumDialog(), nullptr);
    ASSERT_NE(host.about(), nullptr);
    EXPECT_TRUE(host.blockSizeDialog()->isVisible());
    EXPECT_TRUE(host.checksumDialog()->isVisible());
    EXPECT_TRUE(host.rescueDialog()->isVisible());
    EXPECT_TRUE(host.about()->isVisible());

    // Quitting hides the window and leaves the host holding none of its dialogs, whether they were
    // built at start or on demand.
    named<QAction>("quitAction")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(host.blockSizeDialog(), nullptr);
    EXPECT_EQ(host.checksumDialog(), nullptr);
    EXPECT_EQ(host.rescueDialog(), nullptr);
    EXPECT_EQ(host.about(), nullptr);
}

TEST_F(MainWindowTest, ClosingTheWindowDuringARunEndsTheProgram)
{
    // A 64 MiB file keeps the run reading long enough for the close to land during the run.
    files.addFile("E:\\BIG.BIN", 64LL * 1024 * 1024);
    bool closeAsked = false;
    files.beforeOp = [&](const std::string& op) {
        // Once the run reads, the user closes the window.
        if (!closeAsked && op.rfind("read ", 0) == 0) {
            closeAsked = true;
            // Given `window` as its context, the close runs on the window's thread, whichever
            // thread the fake's operation runs on.
            QTimer::singleShot(0, &window, [&] { window.close(); });
        }
    };
    bool timedOut = false;
    QTimer guard;  // ends a hang instead of waiting forever
    guard.setSingleShot(true);
    guard.callOnTimeout([&] {
        timedOut = true;
        // Ends the event loop with 1, so the check on exec's result fails rather than the test
        // hanging.
        QCoreApplication::exit(1);
    });
    guard.start(60000);
    // The click is queued, so it happens inside exec's loop.
    QTimer::singleShot(0, named<QPushButton>("checkButton"), &QPushButton::click);

    // exec returns 0 only if the closed window ended the loop; the guard would have made it 1.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(closeAsked);
    EXPECT_FALSE(window.isVisible());
    // A run held in a read was given up as the window closed; one between two reads ends at its
    // next checkpoint, on its own thread, and says so to the window's thread.
    EXPECT_TRUE(qttest::runEventsUntil([&] { return !window.form().isRunning(); }));
    EXPECT_TRUE(messages.shown.empty()) << "the run stops without its closing message";
    // The run's thread leaves no file open once it has returned (the program does not wait).
    ASSERT_TRUE(qttest::runEventsUntil([] { return RunJob::threadsAlive() == 0; }));
    EXPECT_FALSE(files.isOpen());
}

TEST_F(MainWindowTest, TheChecksumDialogSetsWhatTheNextRunVerifiesWith)
{
    named<QAction>("checksumAction")->trigger();
    ChecksumDialog* dialog = window.dialogs().checksumDialog();
    ASSERT_NE(dialog, nullptr);
    auto* discLists = dialog->findChild<QCheckBox*>(QStringLiteral("discListsBox"));
    auto* listEdit = dialog->findChild<QLineEdit*>(QStringLiteral("listEdit"));
    ASSERT_NE(discLists, nullptr);
    ASSERT_NE(listEdit, nullptr);
    // The disc checksum lists are on by default. The click turns them off, and a path of its own
    // is typed in.
    EXPECT_TRUE(discLists->isChecked());
    discLists->click();
    listEdit->setText(QStringLiteral("C:\\lists\\写真.md5"));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // OK closes the dialog and the host drops it, and the settings then hold both choices for the
    // next run.
    EXPECT_EQ(window.dialogs().checksumDialog(), nullptr);
    EXPECT_FALSE(settings.discChecksumLists);
    EXPECT_EQ(settings.checksumList.get(), "C:\\lists\\写真.md5");
}

}  // namespace
}  // namespace velloran
