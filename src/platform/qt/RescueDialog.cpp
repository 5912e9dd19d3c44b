/*
 * Builds the rescue settings dialog as a fixed-size window laid out in twips. Each Qt widget is
 * wrapped in its adapter, and those adapters go, with a task runner and the given services, to a
 * RescueForm that holds the dialog's logic. OK calls the form's accept(); the close box tells the
 * form it is closing and then emits closed(). The widget deletes itself on close.
 */
#include "platform/qt/RescueDialog.h"

#include <utility>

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

template <class Widget, class... Args>
Widget* named(QWidget* parent, const char* name, Args&&... args)
{
    // The parent goes last, after the widget's own arguments, and becomes the widget's owner.
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

// Members are initialised in declaration order: the raw widgets first, then the adapters wrapping
// them, then m_form, declared last, which gets the adapters already built.
RescueDialog::RescueDialog(Settings& settings, DriveCatalogue& files, MessageBox& messages,
                           Window& mainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_rescueModeBoxWidget(
          named<QCheckBox>(this, "rescueModeBox", QStringLiteral("レスキューモードを使用"))),
      m_destinationGroup(
          named<QGroupBox>(this, "destinationGroup", QStringLiteral("ファイル退避先フォルダ"))),
      m_driveComboWidget(named<QComboBox>(m_destinationGroup, "driveCombo")),
      m_folderBrowserWidget(named<QListWidget>(m_destinationGroup, "folderBrowser")),
      m_folderEditWidget(named<QLineEdit>(m_destinationGroup, "folderEdit")),
      m_okButton(named<QPushButton>(this, "okButton", QStringLiteral("OK"))), m_window(this),
      m_rescueModeBox(m_rescueModeBoxWidget), m_driveCombo(m_driveComboWidget, files),
      m_folderBrowser(m_folderBrowserWidget, files, QtDriveCombo::StartDrive),
      m_folderEdit(m_folderEditWidget),
      m_form(
          settings,
          RescueFormViews{m_window, m_rescueModeBox, m_driveCombo, m_folderBrowser, m_folderEdit},
          files, m_tasks, messages, mainWindow)
{
    setObjectName(QStringLiteral("rescueDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("レスキュー設定"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    // Twips are turned into pixels at the widget's logical DPI.
    setFixedSize(twipsToPixels(3945, dpi), twipsToPixels(3315, dpi));

    placeInTwips(m_rescueModeBoxWidget, 120, 120, 2295, 255);
    placeInTwips(m_destinationGroup, 120, 720, 3615, 1935);
    // Inside destinationGroup: these places are relative to it.
    placeInTwips(m_driveComboWidget, 120, 600, 1695, 300);
    placeInTwips(m_folderBrowserWidget, 1920, 600, 1575, 1140);
    placeInTwips(m_folderEditWidget, 120, 240, 3375, 270);
    placeInTwips(m_okButton, 1320, 2760, 1215, 375);
    // With neither flag set, pressing Enter does not trigger OK.
    m_okButton->setAutoDefault(false);
    m_okButton->setDefault(false);

    setTabOrder(m_rescueModeBoxWidget, m_driveComboWidget);
    setTabOrder(m_driveComboWidget, m_folderBrowserWidget);
    setTabOrder(m_folderBrowserWidget, m_folderEditWidget);
    setTabOrder(m_folderEditWidget, m_okButton);
    // Focus starts on the check box, the first widget in the tab order.
    m_rescueModeBoxWidget->setFocus();

    connect(m_okButton, &QPushButton::clicked, this, [this] { m_form.accept(); });
}

void RescueDialog::closeEvent(QCloseEvent* event)
{
    // The close box runs none of the dialog's steps.
    m_window.markClosing();
    // The window is marked first, so if the form's closing step asks it to close, QtWindow::close
    // returns early instead of closing it again.
    m_form.closing();
    event->accept();
    emit closed();
}

}  // namespace velloran
