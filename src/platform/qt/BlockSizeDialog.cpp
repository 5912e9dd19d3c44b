/*
 * Shows the read-size form in a plain QWidget with dialog flags, with a label, an edit and OK at
 * fixed twip places. The form works through the QtWindow and QtLineTextBox adapters, which must be
 * constructed before m_form, so their order of declaration matters.
 */
#include "platform/qt/BlockSizeDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Twips.h"

namespace velloran {

BlockSizeDialog::BlockSizeDialog(Settings& settings)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_blockSizeLabel(new QLabel(QStringLiteral("読込バイトサイズ"), this)),
      m_blockSizeEditWidget(new QLineEdit(this)),
      m_okButton(new QPushButton(QStringLiteral("OK"), this)), m_window(this),
      m_blockSizeEdit(m_blockSizeEditWidget), m_form(settings, m_blockSizeEdit, m_window)
{
    setObjectName(QStringLiteral("blockSizeDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("設定"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    setFixedSize(twipsToPixels(2295, dpi), twipsToPixels(1455, dpi));

    m_blockSizeLabel->setObjectName(QStringLiteral("blockSizeLabel"));
    m_blockSizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeInTwips(m_blockSizeLabel, 480, 120, 1455, 255);
    m_blockSizeEditWidget->setObjectName(QStringLiteral("blockSizeEdit"));
    placeInTwips(m_blockSizeEditWidget, 360, 360, 1575, 270);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Neither default nor auto-default, so Enter in the edit presses nothing.
    m_okButton->setAutoDefault(false);
    m_okButton->setDefault(false);
    placeInTwips(m_okButton, 720, 840, 735, 375);

    setTabOrder(m_blockSizeEditWidget, m_okButton);
    m_blockSizeEditWidget->setFocus();

    connect(m_okButton, &QPushButton::clicked, this, [this] { m_form.ok(); });
}

void BlockSizeDialog::closeEvent(QCloseEvent* event)
{
    // The adapter is marked closing before the form's closing step runs; the accepted event then
    // closes the window, and WA_DeleteOnClose deletes it.
    m_window.markClosing();
    m_form.closing();
    event->accept();
    emit closed();
}

}  // namespace velloran
