/*
 * Builds the about box as a parentless, non-modal tool window whose widgets sit at fixed twip
 * positions, converted to pixels at the horizontal logical DPI. The texts come from AboutBox and
 * are shown as plain text. The OK button, Enter, Esc and the close box all end in close().
 * closeEvent emits closed() while the dialog still exists, and WA_DeleteOnClose then destroys it.
 */
#include "platform/qt/AboutDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "dialogs/AboutBox.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

QString fromView(std::string_view text)
{
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* label(QWidget* parent, const char* name, std::string_view text, Qt::Alignment alignment)
{
    auto* widget = new QLabel(fromView(text), parent);
    widget->setObjectName(QString::fromLatin1(name));
    // Plain text keeps a '<' in the texts from being taken as rich-text markup.
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(alignment | Qt::AlignTop);
    return widget;
}

}  // namespace

AboutDialog::AboutDialog()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_okButton(new QPushButton(QStringLiteral("OK"), this)), m_iconPicture(new QLabel(this)),
      m_titleLabel(label(this, "titleLabel", AboutBox::title(), Qt::AlignLeft)),
      m_noticeLabel(label(this, "noticeLabel", AboutBox::Notice, Qt::AlignHCenter)),
      m_addressLabel(label(this, "addressLabel", AboutBox::Address, Qt::AlignHCenter))
{
    setObjectName(QStringLiteral("aboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(fromView(AboutBox::Caption));
    setWindowIcon(aboutWindowIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    // Twips are 1/1440 inch, so at 96 dpi this is 382 by 160 pixels.
    setFixedSize(twipsToPixels(5730, dpi), twipsToPixels(2400, dpi));
    move(twipsToPixels(4785, dpi), twipsToPixels(4485, dpi));

    m_okButton->setObjectName(QStringLiteral("okButton"));
    // As the default button, OK is what Enter presses.
    m_okButton->setDefault(true);
    placeInTwips(m_okButton, 4200, 1920, 1380, 345);

    // A picture box sized to its 32 x 32 picture plus a sunken two-pixel border.
    m_iconPicture->setObjectName(QStringLiteral("iconPicture"));
    m_iconPicture->setPixmap(aboutPicture());
    m_iconPicture->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    m_iconPicture->setAlignment(Qt::AlignCenter);
    placeInTwips(m_iconPicture, 240, 240, 540, 540);

    // The title is drawn in black whatever the current style's text colour is.
    QPalette black = m_titleLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_titleLabel->setPalette(black);
    placeInTwips(m_titleLabel, 1080, 240, 3285, 240);
    placeInTwips(m_noticeLabel, 1440, 720, 3015, 255);
    placeInTwips(m_addressLabel, 1440, 1320, 3255, 255);

    setTabOrder(m_okButton, m_iconPicture);
    setTabOrder(m_iconPicture, m_titleLabel);
    setTabOrder(m_titleLabel, m_noticeLabel);
    setTabOrder(m_noticeLabel, m_addressLabel);
    m_okButton->setFocus();

    // close() runs closeEvent, so OK leaves the same way as the close box.
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);
}

// Enter and Esc reach accept() or reject(); closing instead of hiding lets WA_DeleteOnClose
// destroy the dialog.
void AboutDialog::accept() { close(); }

void AboutDialog::reject() { close(); }

void AboutDialog::closeEvent(QCloseEvent* event)
{
    // QDialog's own handler would reject() and so close a second time.
    event->accept();
    // Emitted before the deferred delete, while the dialog is still alive.
    emit closed();
}

}  // namespace velloran
