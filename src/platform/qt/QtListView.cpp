/*
 * Shows the logic's table in a QTreeView through a ListViewModel, holding row, cell, selection and
 * scroll changes until the frame scheduler's next flush. Selection and scrolling are kept as
 * one-based row numbers, 0 meaning none, and are applied after the model's pending work, so they
 * can name rows added in the same frame.
 */
#include "platform/qt/QtListView.h"

#include <utility>

#include <QHeaderView>
#include <QTreeView>

#include "platform/qt/Twips.h"

namespace velloran {

QtListView::QtListView(QTreeView* view, FrameScheduler& scheduler)
    : m_view(view), m_model(new ListViewModel(view)), m_scheduler(scheduler)
{
    m_view->setModel(m_model);
    // Set up as a flat, read-only table with one selectable row at a time and column widths that
    // only addColumn sets.
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionsMovable(false);
    m_scheduler.addFlusher([this] { flush(); });
}

void QtListView::addColumn(const std::string& title, int widthTwips, Align align)
{
    const int column = m_model->columnCount();
    m_model->addColumn(QString::fromStdString(title),
                       align == Align::Right ? Qt::AlignRight : Qt::AlignLeft);
    // The width is set only if the model really gained a column.
    if (m_model->columnCount() > column)
        m_view->header()->resizeSection(column, twipsToPixels(widthTwips, m_view->logicalDpiX()));
}

void QtListView::clear()
{
    m_model->clear();
    // Clearing also drops a selection or scroll not yet applied, which would name a row of the old
    // contents.
    m_pendingSelect = m_pendingScroll = 0;
}

int QtListView::addRow()
{
    const int row = m_model->appendRow();
    m_scheduler.requestFlush();
    return row;
}

void QtListView::setCell(int row, int column, const std::string& text)
{
    m_model->setCell(row, column, text);
    m_scheduler.requestFlush();
}

void QtListView::setCell(int row, int column, SharedText text)
{
    m_model->setCell(row, column, std::move(text));
    m_scheduler.requestFlush();
}

int QtListView::rowCount() const { return m_model->totalRows(); }

void QtListView::select(int row)
{
    // Stored one-based: select(3) later selects model row 2; 0 or a negative value leaves nothing
    // pending.
    m_pendingSelect = row;
    m_scheduler.requestFlush();
}

void QtListView::scrollIntoView(int row)
{
    m_pendingScroll = row;
    m_scheduler.requestFlush();
}

bool QtListView::flush()
{
    // Whether anything was pending is taken before the work is done and the pending values are
    // cleared.
    const bool work = m_model->hasPendingWork() || m_pendingSelect > 0 || m_pendingScroll > 0;
    if (m_model->hasPendingWork())
        m_model->flush();
    if (m_pendingSelect > 0) {
        const QModelIndex index = m_model->index(m_pendingSelect - 1, 0);
        if (index.isValid()) {
            // Select without making it current: moving the current item would also scroll.
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
            if (m_view->selectionBehavior() == QAbstractItemView::SelectRows)
                flags |= QItemSelectionModel::Rows;
            m_view->selectionModel()->select(index, flags);
        }
        m_pendingSelect = 0;
    }
    if (m_pendingScroll > 0) {
        const QModelIndex index = m_model->index(m_pendingScroll - 1, 0);
        // A row beyond the model is skipped but still cleared, so it is not tried again next
        // frame.
        if (index.isValid())
            m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
        m_pendingScroll = 0;
    }
    return work;
}

}  // namespace velloran
