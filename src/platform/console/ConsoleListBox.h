#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WindowServices.h"

namespace velloran {

// The drive list on the command line: entries in memory; selecting one runs the click handler,
// which is how the logic takes the chosen drive's root.
class ConsoleListBox : public ListBox {
public:
    void clear() override;
    void addItem(const std::string& text) override;
    int count() const override;
    void select(int position) override;
    std::string selectedText() const override;
    void setClickHandler(std::function<void()> handler) override;

    const std::vector<std::string>& items() const { return m_items; }

private:
    std::vector<std::string> m_items;
    int m_selected = -1;
    std::function<void()> m_clicked;
};

}  // namespace velloran
