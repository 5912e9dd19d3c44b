/*
 * Tests the result views' copy actions and report saving in MainWindow. It uses a fake file
 * service with one optical drive E holding three files, where opening A.TXT fails with code 13.
 * The fixture starts the window and waits for the drive refresh to end. Each test then runs a
 * check through checkButton and uses the resulting lists. Context menus and the save dialog run
 * their own event loops, so the test queues a zero-delay timer before opening them, and that timer
 * acts on the popup or dialog once it is shown.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "fakes/FakeFileServices.h"
#include "fakes/FakeViews.h"
#include "platform/qt/MainWindow.h"
#include "support/TempDir.h"

namespace velloran {
namespace {

class ResultActionsTest : public ::testing::Test {
protected:
    ~ResultActionsTest() override { qttest::waitForQuestions(); }

    ResultActionsTest()
    {
        files.addDrive('E', DriveType::Optical, true, "DISC");
        files.addFile("E:\\A.TXT", 1000);
        // A tab in a file name exercises the escaping into %09 in both the copied text and the
        // saved report.
        files.addFile("E:\\DOCS\\TAB\tNAME", 1024);
        files.addFile("E:\\DOCS\\C.TXT", 0);
        // This failure gives errorList its one row and gives the report's first file an open_error
        // with code 13.
        files.failOn(fakes::FakeFileServices::Op::Open, "E:\\A.TXT", 13);
        window.start();
        EXPECT_TRUE(qttest::runEventsUntil([&] { return !window.form().refreshingDrives(); }));
    }

    QTreeView& list(const char* name)
    {
        auto* view = window.findChild<QTreeView*>(QString::fromLatin1(name));
        EXPECT_NE(view, nullptr) << name;
        return *view;
    }

    void check() { ASSERT_TRUE(qttest::clickAndSettle(window, "checkButton")); }

    // Opens the context menu of `widget`, picks the action named `actionName` as a user would,
    // and returns the texts the menu offered, with whether each was enabled.
    std::vector<std::string> useMenu(QWidget& widget, const char* actionName)
    {
        std::vector<std::string> offered;
        // The timer fires inside the menu's own event loop, after the popup has become the active
        // popup. `offered` is filled there before an action is picked, and the emit below returns
        // only after that.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered.push_back(action->text().toStdString() +
                                      (action->isEnabled() ? "" : " (off)"));
            // Making the action active and pressing Return triggers it the way a keyboard user
            // would.
            menu->setActiveAction(menu->findChild<QAction*>(QString::fromLatin1(actionName)));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit widget.customContextMenuRequested(QPoint(5, 5));
        return offered;
    }

    std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }

    Settings settings;
    fakes::FakeFileServices files;
    fakes::FakeMessageBox messages{"messages", nullptr};
    MainWindow window{settings, files, &messages};
};

TEST_F(ResultActionsTest, CtrlCCopiesTheSelectedRowsUnderTheColumnTitles)
{
    check();
    QTreeView& fileList = list("fileList");
    fileList.selectionModel()->clearSelection();
    // Rows are selected as 2 then 0, so the clipboard check below shows that copying follows row
    // order, not selection order.
    for (const int row : {2, 0})
        fileList.selectionModel()->select(fileList.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fileList.setFocus();
    QTest::keyClick(&fileList, Qt::Key_C, Qt::ControlModifier);
    // In row order; a tab in a name is escaped so that the row keeps its three cells.
    EXPECT_EQ(clipboard(), "No\tFile\tSize\n"
                           "1\tE:\\A.TXT\t1,000\n"
                           "3\tE:\\DOCS\\C.TXT\t0\n");

    QTreeView& checkedList = list("checkedList");
    // A single cell is selected, yet the whole row is copied, with the header of this two-column
    // list.
    checkedList.selectionModel()->select(checkedList.model()->index(1, 1),
                                         QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&checkedList, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "No\tFile\n2\tE:\\DOCS\\TAB%09NAME\n");
}

TEST_F(ResultActionsTest, TheMenusCopyAllRowsOrTheOtherErrorsText)
{
    check();
    QTreeView& errorList = list("errorList");
    errorList.selectionModel()->clearSelection();
    // With nothing selected, Copy is offered but disabled, and "copy all" still copies every row
    // under the column titles.
    EXPECT_EQ(useMenu(errorList, "copyAllAction"),
              (std::vector<std::string>{"コピー (off)", "すべてコピー", "レポートを保存..."}));
    EXPECT_EQ(clipboard(), "No\tFile\tError\n1\tE:\\A.TXT\tオープンエラー \n");

    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("otherErrorsBox"));
    ASSERT_NE(box, nullptr);
    box->setPlainText(QStringLiteral("first line\nsecond line"));
    // The other-errors box gets the same copy entries without the report entry, and it copies its
    // plain text as is.
    EXPECT_EQ(useMenu(*box, "copyAllAction"),
              (std::vector<std::string>{"コピー (off)", "すべてコピー"}));
    EXPECT_EQ(clipboard(), "first line\nsecond line");
}

TEST_F(ResultActionsTest, SavingWritesTheLastRunsReportInTheChosenFormat)
{
    // Before any run there is no report, so the save entry in the menu is disabled.
    EXPECT_FALSE(window.canSaveReport());
    EXPECT_EQ(useMenu(list("fileList"), "copyAllAction").back(), "レポートを保存... (off)");
    check();
    ASSERT_TRUE(window.canSaveReport());
    messages.shown.clear();  // the closing message

    const test::TempDir tmp;
    for (const char* name : {"report.json", "report.tsv"}) {
        const QString file = QString::fromStdString((tmp / name).string());
        // The save dialog is modal and blocks inside saveReport(), so this timer picks the file
        // name from within the dialog's loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();  // its own accept() checks the name
        });
        window.saveReport();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = saved.readAll();
        // The format follows the chosen file's extension: .json gives a JSON object, anything else
        // tab-separated lines.
        if (file.endsWith(QStringLiteral(".json"))) {
            const QJsonObject report = QJsonDocument::fromJson(bytes).object();
            EXPECT_EQ(report["end"].toString(), QStringLiteral("errors"));
            EXPECT_EQ(report["drive"].toObject()["label"].toString(), QStringLiteral("DISC"));
            const QJsonArray listed = report["files"].toArray();
            ASSERT_EQ(listed.size(), 3);
            EXPECT_EQ(listed[0].toObject()["result"].toString(), QStringLiteral("open_error"));
            EXPECT_EQ(listed[0].toObject()["code"].toInt(), 13);
            EXPECT_EQ(listed[1].toObject()["path"].toString(),
                      QStringLiteral("E:\\DOCS\\TAB%09NAME"));
        } else {
            // The tab-separated report starts with a UTF-8 byte order mark.
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFprogram\tVelloran\n"));
            EXPECT_TRUE(bytes.contains("\n1\tE:\\A.TXT\t1000\topen error\t13\t"));
        }
    }
    // Nothing went wrong: no message.
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace velloran
