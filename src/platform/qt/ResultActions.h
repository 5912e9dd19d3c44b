#pragma once

#include <functional>
#include <vector>

#include <QObject>

class QMenu;
class QPlainTextEdit;
class QTreeView;

namespace velloran {

class ListViewModel;

// What a user takes out of the main window: コピー and すべてコピー in the context menus of the
// three lists and the other-errors box, Ctrl+C on a list's selected rows, and レポートを保存...
// in the lists' menus. Rows are copied as tab-separated text under a line of column titles, each
// cell escaped as the report escapes it, so that no name breaks a row.
class ResultActions : public QObject {
    Q_OBJECT

public:
    struct List {
        QTreeView* view;
        ListViewModel* model;
    };

    // `saveReport` runs for レポートを保存...; `canSave` says whether it is offered now.
    ResultActions(const std::vector<List>& lists, QPlainTextEdit* otherErrorsBox,
                  std::function<void()> saveReport, std::function<bool()> canSave, QObject* parent);

    // The text that コピー (selected rows only) or すべてコピー puts on the clipboard.
    static QString rowsText(const List& list, bool selectedOnly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showListMenu(const List& list, const QPoint& at);
    void showTextMenu(const QPoint& at);

    std::vector<List> m_lists;
    QPlainTextEdit* m_otherErrorsBox;
    std::function<void()> m_saveReport;
    std::function<bool()> m_canSave;
};

}  // namespace velloran
