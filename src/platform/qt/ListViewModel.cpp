/*
 * Keeps a table of up to MaxColumns columns whose rows the logic appends and fills at any pace,
 * while Qt's view learns of them only at flush(). m_shownRows counts the rows the view has been
 * told of, and m_changedFirst and m_changedLast bound the shown rows edited since the last flush.
 * setCell marks a shown row changed. flush reports that range in one dataChanged and then inserts
 * every waiting row in one step. Positions from the logic count from 1, and Qt's indexes count
 * from 0.
 */
#include "platform/qt/ListViewModel.h"

#include <algorithm>
#include <utility>

namespace velloran {

void ListViewModel::addColumn(const QString& title, Qt::Alignment alignment)
{
    // Columns beyond MaxColumns are dropped without notice, since each row holds a fixed array of
    // that many cells.
    if (static_cast<int>(m_columns.size()) >= MaxColumns)
        return;
    const int column = static_cast<int>(m_columns.size());
    beginInsertColumns(QModelIndex(), column, column);
    m_columns.push_back({title, alignment});
    endInsertColumns();
}

void ListViewModel::clear()
{
    // Only rows the view already shows need a reset; rows never flushed are unknown to it and are
    // dropped without telling it.
    if (m_shownRows > 0) {
        beginResetModel();
        m_rows.clear();
        m_shownRows = 0;
        endResetModel();
    } else {
        m_rows.clear();
    }
    m_changedFirst = m_changedLast = -1;
}

int ListViewModel::appendRow()
{
    m_rows.emplace_back();
    return totalRows();
}

void ListViewModel::setCell(int row, int column, const std::string& text)
{
    if (Cell* target = cell(row, column)) {
        target->set(text);
        markChanged(row);
    }
}

void ListViewModel::setCell(int row, int column, SharedText text)
{
    if (Cell* target = cell(row, column)) {
        target->set(std::move(text));
        markChanged(row);
    }
}

std::string ListViewModel::text(int row, int column) const
{
    const Cell* source = cell(row, column);
    return source ? source->text() : std::string();
}

bool ListViewModel::hasPendingWork() const
{
    return m_shownRows < totalRows() || m_changedFirst >= 0;
}

void ListViewModel::flush()
{
    // Changes are reported before the insertion, while the range still lies within the rows the
    // view knows: with 10 shown, 15 in all and rows 3 to 7 edited, dataChanged covers indexes 2 to
    // 6, and then rows 10 to 14 are inserted.
    if (m_changedFirst >= 0 && !m_columns.empty()) {
        emit dataChanged(index(m_changedFirst, 0),
                         index(m_changedLast, static_cast<int>(m_columns.size()) - 1),
                         {Qt::DisplayRole});
    }
    m_changedFirst = m_changedLast = -1;
    if (m_shownRows < totalRows()) {
        beginInsertRows(QModelIndex(), m_shownRows, totalRows() - 1);
        m_shownRows = totalRows();
        endInsertRows();
    }
}

int ListViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int ListViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows ||
        index.column() >= static_cast<int>(m_columns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return QString::fromStdString(m_rows[index.row()][index.column()].text());
    case Qt::TextAlignmentRole:
        return (m_columns[index.column()].alignment | Qt::AlignVCenter).toInt();
    default: return {};
    }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(m_columns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_columns[section].title;
    case Qt::TextAlignmentRole: return (m_columns[section].alignment | Qt::AlignVCenter).toInt();
    default: return {};
    }
}

const std::string& ListViewModel::Cell::text() const { return m_shared ? *m_shared : m_own; }

void ListViewModel::Cell::set(const std::string& text)
{
    m_shared.reset();
    m_own = text;
}

void ListViewModel::Cell::set(SharedText text)
{
    // Swapped out rather than cleared, which would keep a long text's buffer.
    std::string().swap(m_own);
    m_shared = std::move(text);
}

ListViewModel::Cell* ListViewModel::cell(int row, int column)
{
    // Shares the bounds check of the const overload.
    return const_cast<Cell*>(std::as_const(*this).cell(row, column));
}

const ListViewModel::Cell* ListViewModel::cell(int row, int column) const
{
    // The column is checked against MaxColumns, not against the added columns, so any of a row's
    // fixed cells can be written and read.
    if (row < 1 || row > totalRows() || column < 1 || column > MaxColumns)
        return nullptr;
    return &m_rows[row - 1][column - 1];
}

void ListViewModel::markChanged(int row)
{
    const int index = row - 1;
    // Unshown rows need no report, because flush inserts them with their current text.
    if (index < m_shownRows) {
        m_changedFirst = m_changedFirst < 0 ? index : std::min(m_changedFirst, index);
        m_changedLast = std::max(m_changedLast, index);
    }
}

}  // namespace velloran
