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
#include "platform/PlatformError.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtFolderList.h"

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

QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

class DialogsTest : public ::testing::Test {
protected:
    DialogsTest()
    {
        files.addDrive('C', DriveTypeFixed);
        files.addDrive('E', DriveTypeOptical, false);
        files.addFolder("C:\\home\\ann\\save\\");
        files.addFolder("C:\\home\\ann\\docs\\");
        files.addFolder("C:\\tmp\\");
        main.setCaption("Velloran");
        settings.AppTitle = "Velloran";
    }

    Module1 settings;
    fakes::FakeFileServices files;
    fakes::FakeMessageBox messages{"messages", nullptr};
    fakes::FakeWindow main{"Form1", nullptr};
    QtDialogHost host{settings, files, messages, main};
};

TEST_F(DialogsTest, ReadSizeDialog)
{
    host.showForm2();
    QWidget* form2 = host.form2();
    ASSERT_NE(form2, nullptr);
    EXPECT_EQ(form2->windowTitle(), QStringLiteral("設定"));
    EXPECT_EQ(form2->size(), QSize(px(2295, form2), px(1455, form2)));
    EXPECT_EQ(imageOf(form2->windowIcon()), imageOf(programIcon()));
    expectPlaced(form2, {
                            {"Label1", "QLabel", "読込バイトサイズ", nullptr, 480, 120, 1455, 255},
                            {"Text1", "QLineEdit", "512", nullptr, 360, 360, 1575, 270},
                            {"Command1", "QPushButton", "OK", nullptr, 720, 840, 735, 375},
                        });
    auto* text1 = form2->findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* ok = form2->findChild<QPushButton*>(QStringLiteral("Command1"));
    EXPECT_EQ(form2->focusWidget(), text1);
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    EXPECT_EQ(qttest::focusChain(text1, {"Text1", "Command1"}),
              (std::vector<std::string>{"Text1", "Command1"}));

    host.showForm2();
    EXPECT_EQ(host.form2(), form2) << "a second opening brings the same window forward";

    text1->setText(QStringLiteral("2048"));
    ok->click();
    EXPECT_EQ(settings.ReadByteSize, 2048);
    EXPECT_EQ(host.form2(), nullptr);

    host.showForm2();
    ASSERT_NE(host.form2(), nullptr);
    EXPECT_EQ(host.form2()->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(),
              QStringLiteral("2048"));
    host.form2()->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("x"));
    host.form2()->close();  // the close box writes the setting too
    EXPECT_EQ(settings.ReadByteSize, 512);
}

TEST_F(DialogsTest, RescueDialog)
{
    host.loadForm3();
    QWidget* form3 = host.form3();
    ASSERT_NE(form3, nullptr);
    EXPECT_FALSE(form3->isVisible()) << "loading does not show";
    host.showForm3();
    EXPECT_TRUE(form3->isVisible());
    EXPECT_EQ(form3->windowTitle(), QStringLiteral("レスキュー設定"));
    EXPECT_EQ(form3->size(), QSize(px(3945, form3), px(3315, form3)));
    EXPECT_EQ(imageOf(form3->windowIcon()), imageOf(programIcon()));
    expectPlaced(form3,
                 {
                     {"Check1", "QCheckBox", "レスキューモードを使用", nullptr, 120, 120, 2295, 255},
                     {"Frame1", "QGroupBox", "ファイル退避先フォルダ", nullptr, 120, 720, 3615, 1935},
                     {"Drive1", "QComboBox", nullptr, "Frame1", 120, 600, 1695, 300},
                     {"Dir1", "QListWidget", nullptr, "Frame1", 1920, 600, 1575, 1140},
                     {"Text1", "QLineEdit", "", "Frame1", 120, 240, 3375, 270},
                     {"Command1", "QPushButton", "OK", nullptr, 1320, 2760, 1215, 375},
                 });
    auto* check1 = form3->findChild<QCheckBox*>(QStringLiteral("Check1"));
    auto* drive1 = form3->findChild<QComboBox*>(QStringLiteral("Drive1"));
    auto* dir1 = form3->findChild<QListWidget*>(QStringLiteral("Dir1"));
    auto* text1 = form3->findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* ok = form3->findChild<QPushButton*>(QStringLiteral("Command1"));
    EXPECT_EQ(form3->focusWidget(), check1);
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    const std::vector<std::string> order{"Check1", "Drive1", "Dir1", "Text1", "Command1"};
    EXPECT_EQ(qttest::focusChain(check1, order), order);

    ASSERT_EQ(drive1->count(), 2);
    EXPECT_EQ(drive1->itemText(0), QStringLiteral("c:"));
    EXPECT_EQ(drive1->itemText(1), QStringLiteral("e:"));
    EXPECT_EQ(drive1->currentIndex(), 0);

    // Opening a folder by Enter moves the list and reaches the dialog's logic.
    ASSERT_EQ(dir1->count(), 3);  // c:\, then home and tmp
    EXPECT_EQ(dir1->item(1)->text(), QStringLiteral("home"));
    dir1->setCurrentRow(1);
    QTest::keyClick(dir1, Qt::Key_Return);
    EXPECT_EQ(text1->text(), QStringLiteral("C:\\home\\"));

    // A drive without a disc: the message, and the list stays.
    drive1->setCurrentIndex(1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, "ドライブの準備ができていません");
    EXPECT_EQ(text1->text(), QStringLiteral("C:\\home\\"));

    check1->setChecked(true);
    ok->click();
    EXPECT_EQ(main.caption(), "Velloran - レスキューモード - C:\\home\\");
    EXPECT_EQ(host.form3(), nullptr);
}

TEST_F(DialogsTest, FolderListShowsAncestorsAndSubfoldersAndFailsWithoutMoving)
{
    QListWidget widget;
    QtFolderList dir(&widget, files, 'C');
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
    expectPlaced(about, {
                            {"cmdOK", "QPushButton", "OK", nullptr, 4200, 1920, 1380, 345},
                            {"picIcon", "QLabel", nullptr, nullptr, 240, 240, 540, 540},
                            {"lblTitle", "QLabel", "Velloran v1.04", nullptr, 1080, 240, 3285, 240},
                            {"Label1", "QLabel", nullptr, nullptr, 1440, 720, 3015, 255},
                            {"Label2", "QLabel", nullptr, nullptr, 1440, 1320, 3255, 255},
                        });
    auto* cmdOK = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    EXPECT_TRUE(cmdOK->isDefault());
    EXPECT_EQ(about->focusWidget(), cmdOK);
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("Label1"))->alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    const std::vector<std::string> order{"cmdOK", "picIcon", "lblTitle", "Label1", "Label2"};
    EXPECT_EQ(qttest::focusChain(cmdOK, order), order);

    // Three icons, three pictures.
    const QImage picture = about->findChild<QLabel*>(QStringLiteral("picIcon"))->pixmap().toImage();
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
