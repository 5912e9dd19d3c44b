#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velloran {

// The window operations the logic needs. All of them run on the one user-interface thread; texts
// are UTF-8. None of them fails unless stated.

// A top-level window.
class Window {
public:
    virtual ~Window() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string caption() const = 0;
    // Closes and destroys the window; does nothing when it is already closed or closing.
    virtual void close() = 0;
};

enum class Align { Left, Right };

// A text that a view may keep without copying it: the run's stored paths are shown by three lists
// and held once.
using SharedText = std::shared_ptr<const std::string>;

// A list with column headings in report form. Rows and columns count from 1.
class ListView {
public:
    virtual ~ListView() = default;
    virtual void addColumn(const std::string& title, int widthTwips, Align align) = 0;
    virtual void clear() = 0;
    // Appends an empty row and returns its position.
    virtual int addRow() = 0;
    // Sets the text of cell `column` (1 to 3) of row `row`.
    virtual void setCell(int row, int column, const std::string& text) = 0;
    // The same, keeping a reference to `text` instead of a copy; null shows "".
    virtual void setCell(int row, int column, SharedText text) = 0;
    virtual int rowCount() const = 0;
    // Marks `row` as the selected one.
    virtual void select(int row) = 0;
    virtual void scrollIntoView(int row) = 0;
};

// A list box of text entries; positions count from 0.
class ListBox {
public:
    virtual ~ListBox() = default;
    virtual void clear() = 0;
    virtual void addItem(const std::string& text) = 0;
    virtual int count() const = 0;
    // Selects the entry at `position` and runs the click handler, as a user's click does.
    virtual void select(int position) = 0;
    // The selected entry's text, "" when none is selected.
    virtual std::string selectedText() const = 0;
    // The handler run whenever an entry becomes selected, by the user or by select().
    virtual void setClickHandler(std::function<void()> handler) = 0;
};

class Label {
public:
    virtual ~Label() = default;
    virtual void setCaption(const std::string& caption) = 0;
};

// Runs from 0 to 100 and takes fractional values.
class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void setValue(double value) = 0;
};

class Button {
public:
    virtual ~Button() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// A text box. Caret positions count the bytes of the UTF-8 text, so text().size() is its end.
class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setCaret(int position) = 0;
    virtual void insertAtCaret(const std::string& text) = 0;
    // Adds `text` at the end of the text, leaving the caret where it is; costs the same however
    // much the box already holds.
    virtual void append(const std::string& text) = 0;
};

// 0 unticked, 1 ticked, any other value a third state.
class CheckBox {
public:
    virtual ~CheckBox() = default;
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
};

// The machine's drives, one of them selected.
class DriveCombo {
public:
    virtual ~DriveCombo() = default;
    // The selected drive's letter.
    virtual char selectedDrive() const = 0;
    // Run after the user selects another drive.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// The folder tree around one current folder.
class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    // The current folder, a drive-letter path; the root ends with "\", other folders do not.
    virtual std::string path() const = 0;
    // Moves to `path`: a drive ("E:") moves to that drive's current folder, a full path to that
    // folder. The folder is listed aside and the list moves when the listing comes, running the
    // change handler if the current folder changed; a later move's listing, once shown, drops
    // an earlier one still to come. When the drive is not ready or the folder cannot be opened,
    // the list stays where it was and `failed` runs, unless another move was asked since.
    virtual void setPath(const std::string& path, std::function<void()> failed) = 0;
    // Run whenever the current folder changes, by the user or by setPath().
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Modal: one OK button, no icon; returns when the user closes it.
    virtual void show(const std::string& text, const std::string& title) = 0;
};

// Runs the window's own questions (drives, labels) off the window's thread, so that the window
// never waits on a drive and no question queues behind the disc a run is reading.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // Runs `work` on another thread, then `then` on the window's thread once `work` is done;
    // nothing waits meanwhile. `work` touches only what it owns and services safe to call from
    // any thread. When the window goes first, `then` never runs.
    virtual void runAside(std::function<void()> work, std::function<void()> then) = 0;
};

// A point where a run looks whether it must end at once: after every listed entry, every block
// and every step of a file's turn. It throws to end the run there (the window has gone).
class RunCheckpoint {
public:
    virtual ~RunCheckpoint() = default;
    virtual void reached() = 0;
};

// Carries a run on a thread of its own (or, in tests, where it is started).
class RunLauncher {
public:
    virtual ~RunLauncher() = default;
    // Runs `run` on a thread of its own and returns at once; the thread is never joined: a read
    // stuck in the kernel may hold it long after the run was given up. `ended` then runs on the
    // window's thread, unless the window has gone.
    virtual void launch(std::function<void()> run, std::function<void()> ended) = 0;
};

// Creates, shows and closes the dialogs. A dialog is created (its load handler runs) when it is
// first shown and destroyed when it closes.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Shows the dialog without owner and without blocking; brings it to the front when open.
    virtual void showBlockSizeDialog() = 0;
    virtual void showChecksumDialog() = 0;
    virtual void showRescueDialog() = 0;
    virtual void showAbout() = 0;
    // Creates the rescue dialog hidden when it does not exist yet (its load handler runs), and
    // returns its rescue-mode box.
    virtual CheckBox& loadRescueDialog() = 0;
    // Each closes its window when it exists; nothing otherwise.
    virtual void closeBlockSizeDialog() = 0;
    virtual void closeChecksumDialog() = 0;
    virtual void closeRescueDialog() = 0;
    virtual void closeAbout() = 0;
};

}  // namespace velloran
