#include "platform/qt/AboutDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "dialogs/FrmAbout.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Twips.h"

namespace velloran {
namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* label(QWidget* parent, const char* name, std::string_view text, Qt::Alignment alignment)
{
    auto* widget = new QLabel(fromView(text), parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(alignment | Qt::AlignTop);
    return widget;
}

}  // namespace

AboutDialog::AboutDialog()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_cmdOK(new QPushButton(QStringLiteral("OK"), this)),
      m_picIcon(new QLabel(this)),
      m_lblTitle(label(this, "lblTitle", FrmAbout::Title, Qt::AlignLeft)),
      m_label1(label(this, "Label1", FrmAbout::Notice, Qt::AlignHCenter)),
      m_label2(label(this, "Label2", FrmAbout::Address, Qt::AlignHCenter))
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(fromView(FrmAbout::Caption));
    setWindowIcon(aboutWindowIcon());
    setFont(windowFont(font()));
    const int dpi = logicalDpiX();
    setFixedSize(twipsToPixels(5730, dpi), twipsToPixels(2400, dpi));
    move(twipsToPixels(4785, dpi), twipsToPixels(4485, dpi));

    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    placeInTwips(m_cmdOK, 4200, 1920, 1380, 345);

    // A picture box sized to its 32 x 32 picture plus a sunken two-pixel border.
    m_picIcon->setObjectName(QStringLiteral("picIcon"));
    m_picIcon->setPixmap(aboutPicture());
    m_picIcon->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    m_picIcon->setAlignment(Qt::AlignCenter);
    placeInTwips(m_picIcon, 240, 240, 540, 540);

    QPalette black = m_lblTitle->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_lblTitle->setPalette(black);
    placeInTwips(m_lblTitle, 1080, 240, 3285, 240);
    placeInTwips(m_label1, 1440, 720, 3015, 255);
    placeInTwips(m_label2, 1440, 1320, 3255, 255);

    setTabOrder(m_cmdOK, m_picIcon);
    setTabOrder(m_picIcon, m_lblTitle);
    setTabOrder(m_lblTitle, m_label1);
    setTabOrder(m_label1, m_label2);
    m_cmdOK->setFocus();

    connect(m_cmdOK, &QPushButton::clicked, this, &QWidget::close);
}

void AboutDialog::accept()
{
    close();
}

void AboutDialog::reject()
{
    close();
}

void AboutDialog::closeEvent(QCloseEvent* event)
{
    // QDialog's own handler would reject() and so close a second time.
    event->accept();
    emit closed();
}

}  // namespace velloran
