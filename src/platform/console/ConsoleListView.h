#pragma once

#include "platform/WindowServices.h"

namespace velloran {

// A list on the command line keeps only its row count: the report is written from the run's
// record, not from the lists.
class ConsoleListView : public ListView {
public:
    void addColumn(const std::string& /*title*/, int /*widthTwips*/, Align /*align*/) override {}
    void clear() override { m_rows = 0; }
    int addRow() override { return ++m_rows; }
    void setCell(int /*row*/, int /*column*/, const std::string& /*text*/) override {}
    void setCell(int /*row*/, int /*column*/, SharedText /*text*/) override {}
    int rowCount() const override { return m_rows; }
    void select(int /*row*/) override {}
    void scrollIntoView(int /*row*/) override {}

private:
    int m_rows = 0;
};

}  // namespace velloran
