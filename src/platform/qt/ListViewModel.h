#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "platform/WindowServices.h"

namespace velloran {

// The rows of one list view. Rows appended by the logic wait until flush() and then reach the
// view in one insertion, so a burst of rows costs one layout instead of one per row. The logic's
// side (totalRows, text) sees every row at once; Qt's side (rowCount, data) sees flushed rows.
class ListViewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int MaxColumns = 3;

    using QAbstractTableModel::QAbstractTableModel;

    void addColumn(const QString& title, Qt::Alignment alignment);
    void clear();
    // Appends an empty row; returns its position counted from 1.
    int appendRow();
    // Row and column count from 1; out-of-range cells are ignored.
    void setCell(int row, int column, const std::string& text);
    // The same, referring to `text` rather than copying it; null shows "".
    void setCell(int row, int column, SharedText text);

    int totalRows() const { return static_cast<int>(m_rows.size()); }
    // A cell's exact text, flushed or not; "" outside the table.
    std::string text(int row, int column) const;
    bool hasPendingWork() const;
    // Inserts the waiting rows and reports the changed cells of rows already shown.
    void flush();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };

    // Either a text of its own (counts, sizes and messages, mostly short enough to need no heap)
    // or a reference to one of the run's stored paths, which may be kilobytes long.
    class Cell {
    public:
        const std::string& text() const;
        void set(const std::string& text);
        void set(SharedText text);

    private:
        std::string m_own;
        SharedText m_shared;
    };

    // The cell, or null outside the table.
    Cell* cell(int row, int column);
    const Cell* cell(int row, int column) const;
    void markChanged(int row);

    std::vector<Column> m_columns;
    // A deque: 100,000 appended rows are never moved.
    std::deque<std::array<Cell, MaxColumns>> m_rows;
    int m_shownRows = 0;
    // Range of shown rows (from 0) whose text changed since the last flush; -1 when none.
    int m_changedFirst = -1;
    int m_changedLast = -1;
};

}  // namespace velloran
