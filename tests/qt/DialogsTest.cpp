/*
 * Drives the Qt dialogs through QtDialogHost over fake file services, a fake message box and a
 * fake main window, checking layout, focus order, keys and the settings each dialog writes back.
 * Layout is checked from tables of Placed rows by expectPlaced, which finds each widget by object
 * name. Drive labels, folder listings and file counts arrive later than the call that asks for
 * them, so tests pump events with runEventsUntil, and HeldCatalogue holds chosen questions back so
 * a test can show the window keeps answering meanwhile. The fixture's destructor waits for
 * outstanding questions before the members the dialogs use are destroyed.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "HeldCatalogue.h"
#include "QtTestSupport.h"
#include "fakes/FakeFileServices.h"
#include "fakes/FakeViews.h"
#include "model/Version.h"
#include "platform/PlatformError.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtFolderBrowser.h"

namespace velloran {
namespace {

using qttest::px;
using qttest::twipsRect;

// One expected control: its object name, exact class name, optional caption, parent object name
// and rectangle, in the values twipsRect takes.
struct Placed {
    const char* name;
    const char* kind;
    const char* caption;  // null: not checked
    const char* parent;   // the window when null
    int left, top, width, height;
};

// Reads the caption the way each widget kind shows it; any kind outside these four gives an empty
// string, so a caption given for such a widget cannot match.
QString captionOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return {};
}

// ASSERT_NE returns at the first missing widget, since later checks would use a null pointer; a
// wrong class, parent, rectangle or caption is only recorded and the loop goes on.
void expectPlaced(QWidget* window, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        // A row without a parent must be a direct child of the window, compared by the window's
        // own object name.
        const QString parent = c.parent ? QString::fromLatin1(c.parent) : window->objectName();
        EXPECT_EQ(widget->parentWidget()->objectName(), parent) << c.name;
        EXPECT_EQ(widget->geometry(), twipsRect(c.left, c.top, c.width, c.height, window))
            << c.name;
        if (c.caption) {
            EXPECT_EQ(captionOf(widget), QString::fromUtf8(c.caption)) << c.name;
        }
    }
}

// Icons are compared through a 32 by 32 rendering of each.
QImage imageOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

class DialogsTest : public ::testing::Test {
protected:
    // Runs before any member is destroyed, so questions still out to the file services are
    // finished while settings, fakes and host still exist.
    ~DialogsTest() override { qttest::waitForQuestions(); }

    DialogsTest()
    {
        files.addDrive('C', DriveType::Fixed);
        files.addDrive('E', DriveType::Optical, false);
        files.addDrive('F', DriveType::Optical, true, "BACKUP");
        files.addDrive('G', DriveType::Optical, true);
        files.addFolder("C:\\home\\ann\\save\\");
        files.addFolder("C:\\home\\ann\\docs\\");
        files.addFolder("C:\\tmp\\");
        main.setCaption("Velloran");
        settings.appTitle = "Velloran";
    }

    Settings settings;
    fakes::FakeFileServices files;
    fakes::FakeMessageBox messages{"messages", nullptr};
    fakes::FakeWindow main{"mainWindow", nullptr};
    // Declared last, so it is built after and destroyed before the settings and fakes it is
    // handed.
    QtDialogHost host{settings, files, messages, main};
};

TEST_F(DialogsTest, ReadSizeDialog)
{
    host.showBlockSizeDialog();
    QWidget* blockSizeDialog = host.blockSizeDialog();
    ASSERT_NE(blockSizeDialog, nullptr);
    EXPECT_EQ(blockSizeDialog->windowTitle(), QStringLiteral("設定"));
    EXPECT_EQ(blockSizeDialog->size(), QSize(px(2295, blockSizeDialog), px(1455, blockSizeDialog)));
    EXPECT_EQ(imageOf(blockSizeDialog->windowIcon()), imageOf(programIcon()));
    expectPlaced(blockSizeDialog,
                 {
                     {"blockSizeLabel", "QLabel", "読込バイトサイズ", nullptr, 480, 120, 1455, 255},
                     {"blockSizeEdit", "QLineEdit", "512", nullptr, 360, 360, 1575, 270},
                     {"okButton", "QPushButton", "OK", nullptr, 720, 840, 735, 375},
                 });
    auto* edit = blockSizeDialog->findChild<QLineEdit*>(QStringLiteral("blockSizeEdit"));
    auto* ok = blockSizeDialog->findChild<QPushButton*>(QStringLiteral("okButton"));
    // Focus starts in the edit, OK holds no default role, and Tab goes from the edit to OK.
    EXPECT_EQ(blockSizeDialog->focusWidget(), edit);
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    EXPECT_EQ(qttest::focusChain(edit, {"blockSizeEdit", "okButton"}),
              (std::vector<std::string>{"blockSizeEdit", "okButton"}));

    // Showing while already open returns the same window rather than a second one.
    host.showBlockSizeDialog();
    EXPECT_EQ(host.blockSizeDialog(), blockSizeDialog)
        << "a second opening brings the same window forward";

    // OK writes the typed value into the settings and the host drops its dialog.
    edit->setText(QStringLiteral("2048"));
    ok->click();
    EXPECT_EQ(settings.blockSize, 2048);
    EXPECT_EQ(host.blockSizeDialog(), nullptr);

    host.showBlockSizeDialog();
    ASSERT_NE(host.blockSizeDialog(), nullptr);
    edit = host.blockSizeDialog()->findChild<QLineEdit*>(QStringLiteral("blockSizeEdit"));
    // Reopening shows the value last written, here 2048.
    EXPECT_EQ(edit->text(), QStringLiteral("2048"));
    edit->setText(QStringLiteral("x"));
    host.blockSizeDialog()->close();  // the close box writes the setting too
    // "x" does not read as a number, so closing leaves blockSize at 512, the value the dialog
    // first showed.
    EXPECT_EQ(settings.blockSize, 512);
}

TEST_F(DialogsTest, RescueDialog)
{
    // Builds the dialog without showing it and hands back its mode box through the platform
    // CheckBox interface; a second load returns the same box.
    CheckBox& loadedModeBox = host.loadRescueDialog();
    QWidget* rescueDialog = host.rescueDialog();
    ASSERT_NE(rescueDialog, nullptr);
    EXPECT_FALSE(rescueDialog->isVisible()) << "loading does not show";
    EXPECT_EQ(&host.loadRescueDialog(), &loadedModeBox) << "a second load keeps the dialog";
    EXPECT_EQ(host.rescueDialog(), rescueDialog);
    host.showRescueDialog();
    EXPECT_TRUE(rescueDialog->isVisible());
    EXPECT_EQ(rescueDialog->windowTitle(), QStringLiteral("レスキュー設定"));
    EXPECT_EQ(rescueDialog->size(), QSize(px(3945, rescueDialog), px(3315, rescueDialog)));
    EXPECT_EQ(imageOf(rescueDialog->windowIcon()), imageOf(programIcon()));
    expectPlaced(
        rescueDialog,
        {
            {"rescueModeBox", "QCheckBox", "レスキューモードを使用", nullptr, 120, 120, 2295, 255},
            {"destinationGroup", "QGroupBox", "ファイル退避先フォルダ", nullptr, 120, 720, 3615,
             1935},
            {"driveCombo", "QComboBox", nullptr, "destinationGroup", 120, 600, 1695, 300},
            {"folderBrowser", "QListWidget", nullptr, "destinationGroup", 1920, 600, 1575, 1140},
            {"folderEdit", "QLineEdit", "", "destinationGroup", 120, 240, 3375, 270},
            {"okButton", "QPushButton", "OK", nullptr, 1320, 2760, 1215, 375},
        });
    auto* modeBox = rescueDialog->findChild<QCheckBox*>(QStringLiteral("rescueModeBox"));
    auto* drives = rescueDialog->findChild<QComboBox*>(QStringLiteral("driveCombo"));
    auto* folders = rescueDialog->findChild<QListWidget*>(QStringLiteral("folderBrowser"));
    auto* edit = rescueDialog->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
    auto* ok = rescueDialog->findChild<QPushButton*>(QStringLiteral("okButton"));
    EXPECT_EQ(rescueDialog->focusWidget(), modeBox);
    // What loading returns is this box.
    for (const int state : {1, 0}) {
        loadedModeBox.setState(state);
        EXPECT_EQ(modeBox->isChecked(), state == 1);
    }
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    const std::vector<std::string> order{"rescueModeBox", "driveCombo", "folderBrowser",
                                         "folderEdit", "okButton"};
    EXPECT_EQ(qttest::focusChain(modeBox, order), order);

    // An optical drive shows its disc's label, when there is a disc and it has one, once the
    // disc has answered.
    const QStringList driveTexts{QStringLiteral("c:"), QStringLiteral("e:"),
                                 QStringLiteral("f: [BACKUP]"), QStringLiteral("g:")};
    // labelsPending is a property on the combo that stays true while disc labels are awaited; the
    // item texts are final only once it is false.
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return !drives->property("labelsPending").toBool(); }));
    // Letters are shown lower case; F adds its label in brackets, while E without a disc and G
    // without a label show the letter alone.
    ASSERT_EQ(drives->count(), driveTexts.size());
    for (int n = 0; n < drives->count(); ++n)
        EXPECT_EQ(drives->itemText(n), driveTexts[n]);
    EXPECT_EQ(drives->currentIndex(), 0);

    // Opening a folder by Enter moves the list and reaches the dialog's logic.
    ASSERT_TRUE(qttest::runEventsUntil([&] { return folders->count() == 3; }));  // c:\, home, tmp
    EXPECT_EQ(folders->item(1)->text(), QStringLiteral("home"));
    folders->setCurrentRow(1);
    // Return opens the current row, and the edit then shows the new folder with a trailing
    // backslash.
    QTest::keyClick(folders, Qt::Key_Return);
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !edit->text().isEmpty(); }));
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\home\\"));

    // A drive without a disc: the message, and the list stays.
    drives->setCurrentIndex(1);
    ASSERT_TRUE(qttest::runEventsUntil([&] { return !messages.shown.empty(); }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, "ドライブの準備ができていません");
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\home\\"));

    // With the mode checked, OK applies the folder: the dialog goes and the main caption gains the
    // mode and the folder.
    modeBox->setChecked(true);
    ok->click();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return host.rescueDialog() == nullptr; }));
    EXPECT_EQ(main.caption(), "Velloran - レスキューモード - C:\\home\\");
    EXPECT_EQ(host.rescueDialog(), nullptr);
}

// Asks `browser` to move to `path` and waits for the answer; true when the move failed.
bool moveAndWait(QtFolderBrowser& browser, const std::string& path)
{
    // The callback holds failed by reference, so the wait finishes before returning; a move still
    // pending at timeout adds a failure and the result may be false.
    bool failed = false;
    browser.setPath(path, [&] { failed = true; });
    EXPECT_TRUE(qttest::runEventsUntil([&] { return browser.movesPending() == 0; })) << path;
    return failed;
}

TEST_F(DialogsTest, FolderListShowsAncestorsAndSubfoldersAndFailsWithoutMoving)
{
    // A browser on a bare list widget for drive C, outside any dialog.
    QListWidget widget;
    QtFolderBrowser dir(&widget, files, 'C');
    EXPECT_EQ(dir.path(), "") << "nothing is shown before the drive answers";
    std::vector<std::string> changes;
    dir.setChangeHandler([&] { changes.push_back(dir.path()); });
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.movesPending() == 0; }));
    EXPECT_EQ(dir.path(), "C:\\");
    // The first listing sets the path without calling the change handler.
    EXPECT_TRUE(changes.empty()) << "the first folder is no change";

    struct Case {
        std::string to;
        std::string path;
        std::vector<const char*> shown;
    };
    // Each row gives the target asked, the path expected and the rows shown: ancestors from the
    // root down, then subfolders. A trailing backslash is dropped, so "C:\home\ann\save\" becomes
    // "C:\home\ann\save", and "C:" becomes "C:\".
    const Case cases[] = {
        {"C:\\home\\ann", "C:\\home\\ann", {"c:\\", "home", "ann", "docs", "save"}},
        {"C:\\home\\ann\\save\\", "C:\\home\\ann\\save", {"c:\\", "home", "ann", "save"}},
        {"C:", "C:\\", {"c:\\", "home", "tmp"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(moveAndWait(dir, c.to));
        EXPECT_EQ(dir.path(), c.path);
        ASSERT_EQ(widget.count(), static_cast<int>(c.shown.size())) << c.to;
        for (int n = 0; n < widget.count(); ++n)
            EXPECT_EQ(widget.item(n)->text(), QString::fromUtf8(c.shown[n])) << c.to;
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"C:\\home\\ann", "C:\\home\\ann\\save", "C:\\"}));

    // Moving to the folder already shown succeeds without calling the change handler.
    EXPECT_FALSE(moveAndWait(dir, "C:\\"));
    EXPECT_EQ(changes.size(), 3u) << "no change, no event";
    // A missing folder and E, with or without its backslash, call the failure callback and leave
    // the path and the three rows as they were.
    for (const std::string bad : {"C:\\nothere", "E:", "E:\\"}) {
        EXPECT_TRUE(moveAndWait(dir, bad)) << bad;
        EXPECT_EQ(dir.path(), "C:\\");
        EXPECT_EQ(widget.count(), 3);
    }
    EXPECT_EQ(changes.size(), 3u);
}

// A folder whose listing the drive holds holds neither the window nor a later move: the newest
// move shown wins, and only the newest move's failure is reported.
TEST_F(DialogsTest, FolderListMovesInTheOrderAskedWhateverTheDriveHolds)
{
    // Wraps the fake files so named questions can be held back until release.
    qttest::HeldCatalogue catalogue(files);
    QListWidget widget;
    QtFolderBrowser dir(&widget, catalogue, 'C');
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.movesPending() == 0; }));
    std::vector<std::string> changes;
    dir.setChangeHandler([&] { changes.push_back(dir.path()); });
    int failures = 0;
    const auto failed = [&] { ++failures; };

    // Held: the window goes on answering, and a later move is shown first and stays.
    catalogue.hold("subfolders C:\\home\\");
    dir.setPath("C:\\home", failed);
    dir.setPath("C:\\tmp", failed);
    // The later move to C:\tmp completes while the first is held, leaving one move pending.
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.path() == "C:\\tmp"; }));
    EXPECT_EQ(dir.movesPending(), 1);
    // Timers still fire while the listing is held.
    ASSERT_TRUE(qttest::timersFire());
    // The released C:\home listing arrives after C:\tmp was shown and does not replace it, so one
    // change only is reported.
    catalogue.release();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.movesPending() == 0; }));
    EXPECT_EQ(dir.path(), "C:\\tmp");
    EXPECT_EQ(widget.count(), 2);  // c:\, tmp
    EXPECT_EQ(changes, (std::vector<std::string>{"C:\\tmp"}));

    // A failure asked over by another move is not reported; the newest move's failure is, and
    // an earlier move still held is shown when it comes, as no later one has been.
    dir.setPath("E:", failed);
    dir.setPath("C:\\", failed);
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.movesPending() == 0; }));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(dir.path(), "C:\\");
    catalogue.hold("subfolders C:\\home\\");
    dir.setPath("C:\\home", failed);
    // This missing folder is the newest move, so its failure is reported at once while C:\home is
    // still held, and the path stays C:\.
    dir.setPath("C:\\nothere", failed);
    ASSERT_TRUE(qttest::runEventsUntil([&] { return failures == 1; }));
    EXPECT_EQ(dir.path(), "C:\\");
    // No move after C:\home has succeeded, so its late listing is shown.
    catalogue.release();
    ASSERT_TRUE(qttest::runEventsUntil([&] { return dir.movesPending() == 0; }));
    EXPECT_EQ(dir.path(), "C:\\home");
    EXPECT_EQ(failures, 1);
}

// A disc that holds its label holds only that label: the drive box shows its letters and the
// folder list answers meanwhile.
TEST_F(DialogsTest, RescueDialogAnswersWhileADiscHoldsItsLabel)
{
    qttest::HeldCatalogue catalogue(files);
    // Only F's volume label is held, and a separate host is built over the holding catalogue.
    catalogue.hold("volumeLabel F:");
    QtDialogHost dialogs{settings, catalogue, messages, main};
    dialogs.showRescueDialog();
    QWidget* dialog = dialogs.rescueDialog();
    auto* drives = dialog->findChild<QComboBox*>(QStringLiteral("driveCombo"));
    auto* folders = dialog->findChild<QListWidget*>(QStringLiteral("folderBrowser"));
    ASSERT_TRUE(qttest::runEventsUntil([&] { return drives->count() == 4; }));
    ASSERT_TRUE(qttest::runEventsUntil([&] { return folders->count() == 3; }));
    // With the label still out, F shows its bare letter and C stays the current drive.
    EXPECT_TRUE(drives->property("labelsPending").toBool());
    EXPECT_EQ(drives->itemText(2), QStringLiteral("f:"));
    EXPECT_EQ(drives->currentText(), QStringLiteral("c:"));

    catalogue.release();
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return !drives->property("labelsPending").toBool(); }));
    EXPECT_EQ(drives->itemText(2), QStringLiteral("f: [BACKUP]"));
    // No message is shown: replacing the item texts is not taken as a choice of drive.
    EXPECT_TRUE(messages.shown.empty()) << "filling the box is no choice of a drive";
}

// OK checks its folder aside: while the drive holds the count the window answers, the dialog
// stays and a second OK asks nothing more; the answer then applies the folder of the click.
TEST_F(DialogsTest, RescueOkWaitsForItsFolderWithoutHoldingTheWindow)
{
    qttest::HeldCatalogue catalogue(files);
    // Runs twice over one catalogue: once letting the held count be answered, once closing the
    // dialog before it is.
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed before the answer" : "answered");
        QtDialogHost dialogs{settings, catalogue, messages, main};
        dialogs.showRescueDialog();
        QWidget* dialog = dialogs.rescueDialog();
        auto* folders = dialog->findChild<QListWidget*>(QStringLiteral("folderBrowser"));
        ASSERT_TRUE(qttest::runEventsUntil([&] { return folders->count() == 3; }));
        folders->setCurrentRow(2);  // tmp
        QTest::keyClick(folders, Qt::Key_Return);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
        ASSERT_TRUE(qttest::runEventsUntil([&] { return edit->text() == "C:\\tmp\\"; }));

        // Counting filesInFolder questions before the click lets the test show that the two OK
        // clicks ask only once.
        const int counted = catalogue.asked("filesInFolder");
        catalogue.hold("filesInFolder C:\\tmp\\");
        dialog->findChild<QCheckBox*>(QStringLiteral("rescueModeBox"))->setChecked(true);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
        ok->click();
        // The first click has asked; the second must ask nothing more, which is checked once the
        // answer is released.
        ASSERT_TRUE(qttest::runEventsUntil(
            [&] { return catalogue.asked("filesInFolder") == counted + 1; }));
        ok->click();
        // Browsing on changes nothing of what the click asked.
        folders->setCurrentRow(0);
        QTest::keyClick(folders, Qt::Key_Return);
        ASSERT_TRUE(qttest::runEventsUntil([&] { return edit->text() == "C:\\"; }));
        EXPECT_EQ(dialogs.rescueDialog(), dialog);
        // While the count is held nothing is applied and the dialog stays open.
        EXPECT_FALSE(settings.rescueMode);
        // Goes null once the dialog object is deleted, which is how the test sees it gone on
        // either path.
        const QPointer<QWidget> alive(dialog);
        if (closeFirst)
            dialog->close();
        catalogue.release();
        // Gone once its answer has been applied, or dropped with the closed window.
        ASSERT_TRUE(qttest::runEventsUntil([&] { return alive.isNull(); }));
        // Waits for outstanding questions so the count checked next is final.
        qttest::waitForQuestions();
        EXPECT_EQ(catalogue.asked("filesInFolder"), counted + 1);
        EXPECT_TRUE(messages.shown.empty());
        if (closeFirst) {
            // Closed before the answer: the answer is dropped, the mode stays off and the caption
            // is unchanged.
            EXPECT_FALSE(settings.rescueMode);
            EXPECT_EQ(main.caption(), "Velloran");
        } else {
            EXPECT_EQ(dialogs.rescueDialog(), nullptr);
            EXPECT_TRUE(settings.rescueMode);
            // Answered: the folder of the click, C:\tmp\, is applied though the list has since
            // moved to C:\.
            EXPECT_EQ(settings.rescueFolder, "C:\\tmp\\");
            EXPECT_EQ(main.caption(), "Velloran - レスキューモード - C:\\tmp\\");
        }
        // Restores the shared fixture state so the second pass starts as the first did.
        settings.rescueMode = false;
        settings.rescueFolder = "";
        main.setCaption("Velloran");
    }
}

TEST_F(DialogsTest, AboutBox)
{
    host.showAbout();
    QDialog* about = host.about();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(about->size(), QSize(px(5730, about), px(2400, about)));
    EXPECT_EQ(about->pos(), QPoint(px(4785, about), px(4485, about)));
    // A tool window with neither minimise nor maximise button.
    EXPECT_EQ(about->windowType(), Qt::Tool) << "no task-bar button";
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The title carries the version the build was made with.
    const std::string title = "Velloran v" + std::string(ProgramVersion);
    expectPlaced(about, {
                            {"okButton", "QPushButton", "OK", nullptr, 4200, 1920, 1380, 345},
                            {"iconPicture", "QLabel", nullptr, nullptr, 240, 240, 540, 540},
                            {"titleLabel", "QLabel", title.c_str(), nullptr, 1080, 240, 3285, 240},
                            {"noticeLabel", "QLabel", nullptr, nullptr, 1440, 720, 3015, 255},
                            {"addressLabel", "QLabel", nullptr, nullptr, 1440, 1320, 3255, 255},
                        });
    auto* okButton = about->findChild<QPushButton*>(QStringLiteral("okButton"));
    // OK is the default button and starts with focus.
    EXPECT_TRUE(okButton->isDefault());
    EXPECT_EQ(about->focusWidget(), okButton);
    const auto* noticeLabel = about->findChild<QLabel*>(QStringLiteral("noticeLabel"));
    // The notice label is centred horizontally.
    EXPECT_EQ(noticeLabel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    const std::vector<std::string> order{"okButton", "iconPicture", "titleLabel", "noticeLabel",
                                         "addressLabel"};
    // The chain from OK runs through all four labels as well.
    EXPECT_EQ(qttest::focusChain(okButton, order), order);

    // Three icons, three pictures.
    const QImage picture =
        about->findChild<QLabel*>(QStringLiteral("iconPicture"))->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(32, 32));
    // Unlike the other dialogs, the about box's window icon is not the program icon, and the
    // picture matches neither.
    EXPECT_NE(imageOf(about->windowIcon()), imageOf(programIcon()));
    EXPECT_NE(picture, imageOf(programIcon()));
    EXPECT_NE(picture, imageOf(about->windowIcon()));

    // Each of Return, Enter and Escape on the focused widget closes the box and clears the host's
    // pointer, so the box is reopened for every key.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        host.showAbout();
        ASSERT_NE(host.about(), nullptr);
        QTest::keyClick(host.about()->focusWidget(), key);
        EXPECT_EQ(host.about(), nullptr) << "key " << key;
    }
}

}  // namespace
}  // namespace velloran
