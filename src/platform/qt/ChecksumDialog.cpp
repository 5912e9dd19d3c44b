/*
 * Shows the checksum form, with a check box, a list edit with a browse button, and OK. Unlike the
 * read-size dialog it is laid out by layouts rather than twips. The form reads the widgets through
 * the QtCheckBox, QtLineTextBox and QtWindow adapters, which are declared before m_form so they
 * exist when it is built. OK goes to the form, and closing marks the adapter before the form's
 * closing step.
 */
#include "platform/qt/ChecksumDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/Fonts.h"
#include "platform/qt/Icons.h"

namespace velloran {

ChecksumDialog::ChecksumDialog(Settings& settings)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_discListsWidget(
          new QCheckBox(QStringLiteral("ディスクにあるチェックサムリストで照合する"), this)),
      m_listEditWidget(new QLineEdit(this)),
      m_browseButton(new QPushButton(QStringLiteral("参照..."), this)),
      m_okButton(new QPushButton(QStringLiteral("OK"), this)), m_window(this),
      m_discListsBox(m_discListsWidget), m_listEdit(m_listEditWidget),
      m_form(settings, m_discListsBox, m_listEdit, m_window)
{
    setObjectName(QStringLiteral("checksumDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("チェックサム設定"));
    setWindowIcon(programIcon());
    setFont(windowFont(font()));

    m_discListsWidget->setObjectName(QStringLiteral("discListsBox"));
    m_listEditWidget->setObjectName(QStringLiteral("listEdit"));
    // Wide enough for about 48 average characters of the dialog's font.
    m_listEditWidget->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // Without auto-default, Enter in the edit does not press OK.
    m_okButton->setAutoDefault(false);

    auto* label =
        new QLabel(QStringLiteral("ほかのチェックサムリスト (名前はディスクのルートから):"), this);
    label->setBuddy(m_listEditWidget);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_listEditWidget, 1);
    listRow->addWidget(m_browseButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_discListsWidget);
    layout->addWidget(label);
    layout->addLayout(listRow);
    layout->addLayout(buttons);
    // The window is fixed at the layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { m_form.ok(); });
}

void ChecksumDialog::browse()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("チェックサムリストの選択"));
    // A cancelled file dialog returns an empty name, and the edit is left unchanged.
    if (file.isEmpty())
        return;
#ifdef _WIN32
    m_listEditWidget->setText(QDir::toNativeSeparators(file));
#else
    // The root of the file system is C:; a name holding a backslash has no such path.
    if (file.contains(QLatin1Char('\\')))
        return;
    m_listEditWidget->setText(QStringLiteral("C:") +
                              QString(file).replace(QLatin1Char('/'), QLatin1Char('\\')));
#endif
}

void ChecksumDialog::closeEvent(QCloseEvent* event)
{
    m_window.markClosing();
    m_form.closing();
    event->accept();
    emit closed();
}

}  // namespace velloran
