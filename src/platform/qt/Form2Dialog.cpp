/*
 * Shows Form2 in a plain QWidget with dialog flags, with Label1, Text1 and Command1 at fixed twip
 * places. Form2 works through the QtWindow and QtLineTextBox adapters, which are declared before
 * m_form so they exist when it is built. Command1 calls Command1_Click, and closing marks the
 * adapter closing before Form_Unload runs.
 */
#include "platform/qt/Form2Dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Twips.h"

namespace velloran {

Form2Dialog::Form2Dialog(Module1& settings)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_label1(new QLabel(QStringLiteral("読込バイトサイズ"), this)),
      m_text1(new QLineEdit(this)),
      m_command1(new QPushButton(QStringLiteral("OK"), this)),
      m_window(this),
      m_text(m_text1),
      m_form(settings, m_text, m_window)
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("設定"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    // Twips are 1/1440 inch, so at 96 dpi this is 153 by 97 pixels.
    setFixedSize(twipsToPixels(2295, dpi), twipsToPixels(1455, dpi));

    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeInTwips(m_label1, 480, 120, 1455, 255);
    m_text1->setObjectName(QStringLiteral("Text1"));
    placeInTwips(m_text1, 360, 360, 1575, 270);
    m_command1->setObjectName(QStringLiteral("Command1"));
    // Neither default nor auto-default, so Enter in Text1 presses nothing.
    m_command1->setAutoDefault(false);
    m_command1->setDefault(false);
    placeInTwips(m_command1, 720, 840, 735, 375);

    setTabOrder(m_text1, m_command1);
    m_text1->setFocus();

    connect(m_command1, &QPushButton::clicked, this, [this] { m_form.Command1_Click(); });
}

void Form2Dialog::closeEvent(QCloseEvent* event)
{
    m_window.markClosing();
    m_form.Form_Unload();
    event->accept();
    emit closed();
}

}  // namespace velloran
