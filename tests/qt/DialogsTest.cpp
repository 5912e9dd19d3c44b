#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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

struct Placed {
    const char* name;
    const char* kind;
    const char* caption;  // null: not checked
    const char* parent;   // the window when null
    int left, top, width, height;
};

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

void expectPlaced(QWidget* window, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        const QString parent = c.parent ? QString::fromLatin1(c.parent) : window->objectName();
        EXPECT_EQ(widget->parentWidget()->objectName(), parent) << c.name;
        EXPECT_EQ(widget->geometry(), twipsRect(c.left, c.top, c.width, c.height, window))
            << c.name;
        if (c.caption) {
            EXPECT_EQ(captionOf(widget), QString::fromUtf8(c.caption)) << c.name;
        }
    }
}

QImage imageOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

class DialogsTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(blockSizeDialog->focusWidget(), edit);
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    EXPECT_EQ(qttest::focusChain(edit, {"blockSizeEdit", "okButton"}),
              (std::vector<std::string>{"blockSizeEdit", "okButton"}));

    host.showBlockSizeDialog();
    EXPECT_EQ(host.blockSizeDialog(), blockSizeDialog)
        << "a second opening brings the same window forward";

    edit->setText(QStringLiteral("2048"));
    ok->click();
    EXPECT_EQ(settings.blockSize, 2048);
    EXPECT_EQ(host.blockSizeDialog(), nullptr);

    host.showBlockSizeDialog();
    ASSERT_NE(host.blockSizeDialog(), nullptr);
    edit = host.blockSizeDialog()->findChild<QLineEdit*>(QStringLiteral("blockSizeEdit"));
    EXPECT_EQ(edit->text(), QStringLiteral("2048"));
    edit->setText(QStringLiteral("x"));
    host.blockSizeDialog()->close();  // the close box writes the setting too
    EXPECT_EQ(settings.blockSize, 512);
}

TEST_F(DialogsTest, RescueDialog)
{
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
    ASSERT_EQ(drives->count(), driveTexts.size());
    ASSERT_TRUE(
        qttest::runEventsUntil([&] { return !drives->property("labelsPending").toBool(); }));
    for (int n = 0; n < drives->count(); ++n)
        EXPECT_EQ(drives->itemText(n), driveTexts[n]);
    EXPECT_EQ(drives->currentIndex(), 0);

    // Opening a folder by Enter moves the list and reaches the dialog's logic.
    ASSERT_EQ(folders->count(), 3);  // c:\, then home and tmp
    EXPECT_EQ(folders->item(1)->text(), QStringLiteral("home"));
    folders->setCurrentRow(1);
    QTest::keyClick(folders, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\home\\"));

    // A drive without a disc: the message, and the list stays.
    drives->setCurrentIndex(1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, "ドライブの準備ができていません");
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\home\\"));

    modeBox->setChecked(true);
    ok->click();
    EXPECT_EQ(main.caption(), "Velloran - レスキューモード - C:\\home\\");
    EXPECT_EQ(host.rescueDialog(), nullptr);
}

TEST_F(DialogsTest, FolderListShowsAncestorsAndSubfoldersAndFailsWithoutMoving)
{
    QListWidget widget;
    QtFolderBrowser dir(&widget, files, 'C');
    EXPECT_EQ(dir.path(), "C:\\");
    std::vector<std::string> changes;
    dir.setChangeHandler([&] { changes.push_back(dir.path()); });

    struct Case {
        std::string to;
        std::string path;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {"C:\\home\\ann", "C:\\home\\ann", {"c:\\", "home", "ann", "docs", "save"}},
        {"C:\\home\\ann\\save\\", "C:\\home\\ann\\save", {"c:\\", "home", "ann", "save"}},
        {"C:", "C:\\", {"c:\\", "home", "tmp"}},
    };
    for (const Case& c : cases) {
        dir.setPath(c.to);
        EXPECT_EQ(dir.path(), c.path);
        ASSERT_EQ(widget.count(), static_cast<int>(c.shown.size())) << c.to;
        for (int n = 0; n < widget.count(); ++n)
            EXPECT_EQ(widget.item(n)->text(), QString::fromUtf8(c.shown[n])) << c.to;
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"C:\\home\\ann", "C:\\home\\ann\\save", "C:\\"}));

    dir.setPath("C:\\");
    EXPECT_EQ(changes.size(), 3u) << "no change, no event";
    for (const std::string bad : {"C:\\nothere", "E:", "E:\\"}) {
        EXPECT_THROW(dir.setPath(bad), PlatformError) << bad;
        EXPECT_EQ(dir.path(), "C:\\");
        EXPECT_EQ(widget.count(), 3);
    }
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DialogsTest, AboutBox)
{
    host.showAbout();
    QDialog* about = host.about();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(about->size(), QSize(px(5730, about), px(2400, about)));
    EXPECT_EQ(about->pos(), QPoint(px(4785, about), px(4485, about)));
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
    EXPECT_TRUE(okButton->isDefault());
    EXPECT_EQ(about->focusWidget(), okButton);
    const auto* noticeLabel = about->findChild<QLabel*>(QStringLiteral("noticeLabel"));
    EXPECT_EQ(noticeLabel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    const std::vector<std::string> order{"okButton", "iconPicture", "titleLabel", "noticeLabel",
                                         "addressLabel"};
    EXPECT_EQ(qttest::focusChain(okButton, order), order);

    // Three icons, three pictures.
    const QImage picture =
        about->findChild<QLabel*>(QStringLiteral("iconPicture"))->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_NE(imageOf(about->windowIcon()), imageOf(programIcon()));
    EXPECT_NE(picture, imageOf(programIcon()));
    EXPECT_NE(picture, imageOf(about->windowIcon()));

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        host.showAbout();
        ASSERT_NE(host.about(), nullptr);
        QTest::keyClick(host.about()->focusWidget(), key);
        EXPECT_EQ(host.about(), nullptr) << "key " << key;
    }
}

}  // namespace
}  // namespace velloran
