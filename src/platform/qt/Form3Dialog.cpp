/*
 * Shows Form3, the rescue settings, with Check1 above the frame Frame1. Drive1, Dir1 and Text1 are
 * parented to the frame, and Command1 to the window. Form3 is given Form3Views, which bundles the
 * adapters for the window, check box, drive list, folder list and edit. These are declared before
 * m_form so they exist when it is built, and Form3 also gets the file services, message box and
 * main window. Command1 calls Command1_Click, while the close box only marks the window closing.
 */
#include "platform/qt/Form3Dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

// The children of Frame1 are created inside it; their places are relative to the frame.
template <class Widget, class... Args>
Widget* named(QWidget* parent, const char* name, Args&&... args)
{
    // The parent goes after the forwarded arguments, which matches constructors such as
    // QCheckBox(text, parent).
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

Form3Dialog::Form3Dialog(Module1& settings, FileServices& files, MessageBox& messages,
                         Window& mainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_check1(named<QCheckBox>(this, "Check1", QStringLiteral("レスキューモードを使用"))),
      m_frame1(named<QGroupBox>(this, "Frame1", QStringLiteral("ファイル退避先フォルダ"))),
      m_drive1(named<QComboBox>(m_frame1, "Drive1")),
      m_dir1(named<QListWidget>(m_frame1, "Dir1")),
      m_text1(named<QLineEdit>(m_frame1, "Text1")),
      m_command1(named<QPushButton>(this, "Command1", QStringLiteral("OK"))),
      m_window(this),
      m_check(m_check1),
      m_drive(m_drive1, files),
      m_dir(m_dir1, files, QtDriveList::StartDrive),
      m_text(m_text1),
      m_form(settings, Form3Views{m_window, m_check, m_drive, m_dir, m_text}, files, messages,
             mainWindow)
{
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("レスキュー設定"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    setFixedSize(twipsToPixels(3945, dpi), twipsToPixels(3315, dpi));

    placeInTwips(m_check1, 120, 120, 2295, 255);
    placeInTwips(m_frame1, 120, 720, 3615, 1935);
    // This place is relative to Frame1, so Drive1 sits at 240, 1320 twips within the window.
    placeInTwips(m_drive1, 120, 600, 1695, 300);
    placeInTwips(m_dir1, 1920, 600, 1575, 1140);
    placeInTwips(m_text1, 120, 240, 3375, 270);
    placeInTwips(m_command1, 1320, 2760, 1215, 375);
    m_command1->setAutoDefault(false);
    m_command1->setDefault(false);

    // The tab order passes into the frame's children and then back out to Command1.
    setTabOrder(m_check1, m_drive1);
    setTabOrder(m_drive1, m_dir1);
    setTabOrder(m_dir1, m_text1);
    setTabOrder(m_text1, m_command1);
    m_check1->setFocus();

    connect(m_command1, &QPushButton::clicked, this, [this] { m_form.Command1_Click(); });
}

void Form3Dialog::closeEvent(QCloseEvent* event)
{
    // The close box runs none of the dialog's steps.
    m_window.markClosing();
    event->accept();
    emit closed();
}

}  // namespace velloran
