/*
 * Fake window controls that record each call in the shared log through note() and keep the
 * resulting state in public fields a test can inspect. Any handler a test installs (close, click,
 * change, show, checkpoint script) runs synchronously inside the call that triggers it, after the
 * call is logged, so the log shows the operation before anything the handler does. List-view rows
 * and columns are numbered from 1, list-box positions from 0.
 */
#include "FakeViews.h"

#include <sstream>

#include "platform/PlatformError.h"

namespace velloran::fakes {

void FakeWindow::setCaption(const std::string& caption)
{
    note("setCaption " + caption);
    m_caption = caption;
}

// A second close neither logs nor runs onClose again, so a handler that closes the window once
// more does not recurse.
void FakeWindow::close()
{
    if (closed)
        return;
    note("close");
    closed = true;
    if (onClose)
        onClose();
}

void FakeListView::addColumn(const std::string& title, int widthTwips, Align align)
{
    note("addColumn " + title + " " + std::to_string(widthTwips));
    columns.push_back({title, widthTwips, align});
}

// Selection and scroll go back to 0, which stands for no row because rows are numbered from 1.
void FakeListView::clear()
{
    note("clear");
    rows.clear();
    sharedTexts.clear();
    selected = 0;
    scrolledTo = 0;
}

// The new row's number is the row count after the push, e.g. the first row added returns 1.
int FakeListView::addRow()
{
    note("addRow");
    rows.push_back({});
    sharedTexts.push_back({});
    return rowCount();
}

// Row and column are 1-based; .at throws std::out_of_range for a row not yet added or a column
// past the third. Clearing the shared text marks the cell as holding its own copy.
void FakeListView::setCell(int row, int column, const std::string& text)
{
    note("setCell " + std::to_string(row) + " " + std::to_string(column) + " " + text);
    rows.at(row - 1).at(column - 1) = text;
    sharedTexts.at(row - 1).at(column - 1) = nullptr;
}

// A null shared text is shown and logged as an empty cell, while the null pointer itself is kept.
void FakeListView::setCell(int row, int column, SharedText text)
{
    const std::string shown = text ? *text : std::string();
    note("setCell " + std::to_string(row) + " " + std::to_string(column) + " " + shown);
    rows.at(row - 1).at(column - 1) = shown;
    sharedTexts.at(row - 1).at(column - 1) = std::move(text);
}

void FakeListView::select(int row)
{
    note("select " + std::to_string(row));
    selected = row;
}

void FakeListView::scrollIntoView(int row)
{
    note("scrollIntoView " + std::to_string(row));
    scrolledTo = row;
}

void FakeListBox::clear()
{
    note("clear");
    items.clear();
    selected = -1;
}

void FakeListBox::addItem(const std::string& text)
{
    note("addItem " + text);
    items.push_back(text);
}

// The click handler runs even when the position does not change, as a repeated user click would.
void FakeListBox::select(int position)
{
    note("select " + std::to_string(position));
    selected = position;
    if (m_click)
        m_click();
}

// Gives "" for the cleared state -1 and for any position outside the items.
std::string FakeListBox::selectedText() const
{
    return selected >= 0 && selected < count() ? items[selected] : std::string();
}

void FakeLabel::setCaption(const std::string& text)
{
    note("setCaption " + text);
    caption = text;
}

// The default stream formatting logs short numbers as written, e.g. 0.5 as "setValue 0.5"; history
// keeps every value in order.
void FakeProgressBar::setValue(double v)
{
    std::ostringstream s;
    s << v;
    note("setValue " + s.str());
    value = v;
    history.push_back(v);
}

void FakeButton::show()
{
    note("show");
    visible = true;
}

void FakeButton::hide()
{
    note("hide");
    visible = false;
}

void FakeTextBox::setText(const std::string& text)
{
    note("setText " + text);
    value = text;
    caret = 0;
}

void FakeTextBox::setCaret(int position)
{
    note("setCaret " + std::to_string(position));
    caret = position;
}

// The caret moves past the inserted text, e.g. caret 2 and "ab" leave it at 4; a caret beyond the
// text makes std::string::insert throw.
void FakeTextBox::insertAtCaret(const std::string& text)
{
    note("insertAtCaret " + text);
    value.insert(static_cast<std::size_t>(caret), text);
    caret += static_cast<int>(text.size());
}

void FakeTextBox::append(const std::string& text)
{
    note("append " + text);
    value += text;
}

void FakeCheckBox::setState(int state)
{
    note("setState " + std::to_string(state));
    value = state;
}

void FakeDriveCombo::choose(char letter)
{
    note(std::string("choose ") + letter);
    selected = letter;
    if (m_change)
        m_change();
}

// A bare drive such as "D:" becomes that drive's current folder, or "" when the drive is not
// mapped, which then fails as not openable. A trailing "\" is dropped except on a root: "C:\work\"
// becomes "C:\work" while "C:\" stays. The change handler runs only when the folder really
// changes.
void FakeFolderBrowser::setPath(const std::string& path, std::function<void()> failed)
{
    note("setPath " + path);
    std::string target = path;
    if (path.size() == 2 && path[1] == ':') {
        const auto it = driveFolders.find(path[0]);
        target = it == driveFolders.end() ? std::string() : it->second;
    }
    if (target.size() > 3 && target.back() == '\\')
        target.pop_back();
    if (!openable.count(target)) {
        if (failed)
            failed();
        return;
    }
    const bool moved = target != current;
    current = target;
    if (moved && m_change)
        m_change();
}

// Adding the folder first guarantees that setPath accepts it, so no failure callback is needed.
void FakeFolderBrowser::open(const std::string& folder)
{
    openable.insert(folder);
    setPath(folder, nullptr);
}

void FakeMessageBox::show(const std::string& text, const std::string& title)
{
    note("show " + text);
    shown.emplace_back(text, title);
    if (onShow)
        onShow();
}

// The count starts at 1 on the first call. The every-checkpoint callback runs before the scripted
// action for that count.
void FakeCheckpoint::reached()
{
    ++count;
    note("reached " + std::to_string(count));
    if (every)
        every(count);
    const auto it = m_script.find(count);
    if (it != m_script.end())
        it->second();
}

}  // namespace velloran::fakes
