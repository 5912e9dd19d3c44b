/*
 * Wires copy and save actions onto the result lists and the other-errors box. The constructor
 * gives each list view multi-row selection, a context menu and this object as an event filter, and
 * it keeps a copy of each `List` so that `eventFilter` can tell a list's Ctrl+C from other key
 * presses. Both the menu and the key go through `rowsText`, which builds tab-separated text from
 * the list's model. The other-errors box keeps its own Ctrl+C and only gets a menu.
 */
#include "platform/qt/ResultActions.h"

#include <set>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeView>

#include "platform/qt/ListViewModel.h"
#include "report/ReportText.h"

namespace velloran {

ResultActions::ResultActions(const std::vector<List>& lists, QPlainTextEdit* otherErrorsBox,
                             std::function<void()> saveReport, std::function<bool()> canSave,
                             QObject* parent)
    : QObject(parent), m_otherErrorsBox(otherErrorsBox), m_saveReport(std::move(saveReport)),
      m_canSave(std::move(canSave))
{
    for (const List& list : lists) {
        // Several rows can be selected for copying; the run still selects one at a time.
        list.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list.view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda captures the `List` by value, and it holds only two pointers, so the menu
        // always refers to this view and model.
        connect(list.view, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& at) { showListMenu(list, at); });
        // Ahead of the view's own Ctrl+C, which would copy one cell.
        list.view->installEventFilter(this);
        m_lists.push_back(list);
    }
    m_otherErrorsBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_otherErrorsBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showTextMenu(at); });
}

// Only the list views have this filter installed. A key press is consumed by returning true, so
// the view's own copy does not also run; every other event goes on by returning false.
bool ResultActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress ||
        !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
        return false;
    for (const List& list : m_lists) {
        if (list.view == watched) {
            QApplication::clipboard()->setText(rowsText(list, true));
            return true;
        }
    }
    return false;
}

// Builds a line of header titles, then one line per row. Model rows and columns start at 1 for
// `text` and `totalRows`, but header columns and view indexes start at 0; hence the +1 on selected
// rows and the differing column loops.
QString ResultActions::rowsText(const List& list, bool selectedOnly)
{
    const int columns = list.model->columnCount();
    // `selectedIndexes` returns one index per selected cell, so a row selected across three
    // columns appears three times. The set merges these and puts rows in model order rather than
    // click order.
    std::set<int> rows;  // from 1, in order
    if (selectedOnly) {
        for (const QModelIndex& index : list.view->selectionModel()->selectedIndexes())
            rows.insert(index.row() + 1);
    } else {
        for (int row = 1; row <= list.model->totalRows(); ++row)
            rows.insert(row);
    }
    std::string text;
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            text += '\t';
        // Titles are escaped like cells, so a tab or newline in a title cannot add a column or
        // line.
        text += tsvCell(list.model->headerData(column, Qt::Horizontal).toString().toStdString());
    }
    text += '\n';
    for (const int row : rows) {
        // With no selection the text is only the header line and its newline.
        for (int column = 1; column <= columns; ++column) {
            if (column > 1)
                text += '\t';
            text += tsvCell(list.model->text(row, column));
        }
        text += '\n';
    }
    return QString::fromStdString(text);
}

// The menu is built on each request, so whether コピー and レポートを保存... are enabled reflects the
// selection and `m_canSave()` at that moment.
void ResultActions::showListMenu(const List& list, const QPoint& at)
{
    QMenu menu(list.view);
    QAction* copy = menu.addAction(QStringLiteral("コピー"));
    copy->setObjectName(QStringLiteral("copyAction"));
    // The shortcut is shown in the menu; on the list itself the key press is handled by
    // `eventFilter`.
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(list.view->selectionModel()->hasSelection());
    QAction* copyAll = menu.addAction(QStringLiteral("すべてコピー"));
    copyAll->setObjectName(QStringLiteral("copyAllAction"));
    menu.addSeparator();
    QAction* save = menu.addAction(QStringLiteral("レポートを保存..."));
    save->setObjectName(QStringLiteral("saveReportAction"));
    save->setEnabled(m_canSave());
    // `exec` blocks until the menu closes and returns null if it was dismissed, in which case no
    // branch below runs.
    QAction* chosen = menu.exec(list.view->viewport()->mapToGlobal(at));
    if (chosen == copy)
        QApplication::clipboard()->setText(rowsText(list, true));
    else if (chosen == copyAll)
        QApplication::clipboard()->setText(rowsText(list, false));
    else if (chosen == save)
        m_saveReport();
}

// Same menu as the lists', without saving: コピー uses the editor's own copy of its text selection,
// and すべてコピー takes the whole text.
void ResultActions::showTextMenu(const QPoint& at)
{
    QMenu menu(m_otherErrorsBox);
    QAction* copy = menu.addAction(QStringLiteral("コピー"));
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_otherErrorsBox->textCursor().hasSelection());
    QAction* copyAll = menu.addAction(QStringLiteral("すべてコピー"));
    copyAll->setObjectName(QStringLiteral("copyAllAction"));
    QAction* chosen = menu.exec(m_otherErrorsBox->viewport()->mapToGlobal(at));
    if (chosen == copy)
        m_otherErrorsBox->copy();
    else if (chosen == copyAll)
        QApplication::clipboard()->setText(m_otherErrorsBox->toPlainText());
}

}  // namespace velloran
