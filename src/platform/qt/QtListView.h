#pragma once

#include "platform/WindowServices.h"
#include "platform/qt/FrameScheduler.h"
#include "platform/qt/ListViewModel.h"

class QTreeView;

namespace velloran {

// A list view in report form over a QTreeView. Rows, the selection and the scroll position
// reach the widget once per frame; the selection and scroll keep only the latest request.
class QtListView : public ListView {
public:
    // Gives `view` its model and the look of a flat list with column headings.
    QtListView(QTreeView* view, FrameScheduler& scheduler);

    void addColumn(const std::string& title, int widthTwips, Align align) override;
    void clear() override;
    int addRow() override;
    void setCell(int row, int column, const std::string& text) override;
    void setCell(int row, int column, SharedText text) override;
    int rowCount() const override;
    void select(int row) override;
    void scrollIntoView(int row) override;

    ListViewModel& model() { return *m_model; }

private:
    // Says whether there was anything to apply.
    bool flush();

    QTreeView* m_view;
    ListViewModel* m_model;
    FrameScheduler& m_scheduler;
    int m_pendingSelect = 0;
    int m_pendingScroll = 0;
};

}  // namespace velloran
