#pragma once

#include "platform/WindowServices.h"

class QListWidget;

namespace velloran {

// A list box of text entries over a QListWidget. A selection by mouse or keyboard, and
// select(), run the click handler once.
class QtListBox : public ListBox {
public:
    explicit QtListBox(QListWidget* list);

    void clear() override;
    void addItem(const std::string& text) override;
    int count() const override;
    void select(int position) override;
    std::string selectedText() const override;
    void setClickHandler(std::function<void()> handler) override;

private:
    void userSelected();

    QListWidget* m_list;
    std::function<void()> m_click;
    // Set while the logic changes the list, whose own signals must not run the handler.
    bool m_updating = false;
};

}  // namespace velloran
