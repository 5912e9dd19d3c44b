#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velloran {

// The about box: fixed texts, its own icon, no task-bar button. OK is the default and the
// cancel button, so Enter and Esc close it as OK does.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog();

    // Every way out of a QDialog closes (and so destroys) this one instead of hiding it.
    void accept() override;
    void reject() override;

signals:
    // The window has closed and is about to be destroyed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_okButton;
    QLabel* m_iconPicture;
    QLabel* m_titleLabel;
    QLabel* m_noticeLabel;
    QLabel* m_addressLabel;
};

}  // namespace velloran
