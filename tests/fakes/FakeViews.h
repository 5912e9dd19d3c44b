#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeLog.h"
#include "check/RunViews.h"
#include "platform/WindowServices.h"

namespace velloran::fakes {

// Fake views keep their state and add every operation to the shared log as "Name.op args".
class FakeView {
public:
    FakeView(std::string name, FakeLog* log) : m_name(std::move(name)), m_log(log) {}
    const std::string& name() const { return m_name; }

protected:
    void note(const std::string& text) const
    {
        if (m_log)
            m_log->add(m_name + "." + text);
    }

private:
    std::string m_name;
    FakeLog* m_log;
};

class FakeWindow : public Window, public FakeView {
public:
    using FakeView::FakeView;
    void setCaption(const std::string& caption) override;
    std::string caption() const override { return m_caption; }
    void close() override;

    bool closed = false;
    std::function<void()> onClose;  // the window's closing handler

private:
    std::string m_caption;
};

class FakeListView : public ListView, public FakeView {
public:
    using FakeView::FakeView;
    struct Column {
        std::string title;
        int width;
        Align align;
    };
    void addColumn(const std::string& title, int widthTwips, Align align) override;
    void clear() override;
    int addRow() override;
    void setCell(int row, int column, const std::string& text) override;
    void setCell(int row, int column, SharedText text) override;
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void select(int row) override;
    void scrollIntoView(int row) override;

    std::string cell(int row, int column) const { return rows.at(row - 1).at(column - 1); }
    // The text a cell refers to when it was set from a shared text; null when it holds a copy.
    const SharedText& sharedCell(int row, int column) const
    {
        return sharedTexts.at(row - 1).at(column - 1);
    }

    std::vector<Column> columns;
    std::vector<std::array<std::string, 3>> rows;
    std::vector<std::array<SharedText, 3>> sharedTexts;  // one per row, beside `rows`
    int selected = 0;
    int scrolledTo = 0;
};

class FakeListBox : public ListBox, public FakeView {
public:
    using FakeView::FakeView;
    void clear() override;
    void addItem(const std::string& text) override;
    int count() const override { return static_cast<int>(items.size()); }
    void select(int position) override;
    std::string selectedText() const override;
    void setClickHandler(std::function<void()> handler) override { m_click = std::move(handler); }

    std::vector<std::string> items;
    int selected = -1;

private:
    std::function<void()> m_click;
};

class FakeLabel : public Label, public FakeView {
public:
    using FakeView::FakeView;
    void setCaption(const std::string& caption) override;
    std::string caption;
};

class FakeProgressBar : public ProgressBar, public FakeView {
public:
    using FakeView::FakeView;
    void setValue(double value) override;
    double value = 0;
    std::vector<double> history;
};

class FakeButton : public Button, public FakeView {
public:
    FakeButton(std::string name, FakeLog* log, bool shown)
        : FakeView(std::move(name), log), visible(shown)
    {}
    void show() override;
    void hide() override;
    bool visible;
};

class FakeTextBox : public TextBox, public FakeView {
public:
    using FakeView::FakeView;
    std::string text() const override { return value; }
    void setText(const std::string& text) override;
    void setCaret(int position) override;
    void insertAtCaret(const std::string& text) override;
    void append(const std::string& text) override;
    std::string value;
    int caret = 0;
};

class FakeCheckBox : public CheckBox, public FakeView {
public:
    using FakeView::FakeView;
    int state() const override { return value; }
    void setState(int state) override;
    int value = 0;
};

class FakeDriveCombo : public DriveCombo, public FakeView {
public:
    using FakeView::FakeView;
    char selectedDrive() const override { return selected; }
    void setChangeHandler(std::function<void()> handler) override { m_change = std::move(handler); }
    // The user selects another drive.
    void choose(char letter);
    char selected = 'C';

private:
    std::function<void()> m_change;
};

// A folder list over a set of folders that can be opened; a drive maps to its current folder.
class FakeFolderBrowser : public FolderBrowser, public FakeView {
public:
    using FakeView::FakeView;
    std::string path() const override { return current; }
    void setPath(const std::string& path, std::function<void()> failed) override;
    void setChangeHandler(std::function<void()> handler) override { m_change = std::move(handler); }
    // The user opens a folder.
    void open(const std::string& folder);

    std::string current = "C:\\work";
    std::set<std::string> openable = {"C:\\work"};
    std::map<char, std::string> driveFolders = {{'C', "C:\\work"}};

private:
    std::function<void()> m_change;
};

class FakeMessageBox : public MessageBox, public FakeView {
public:
    using FakeView::FakeView;
    void show(const std::string& text, const std::string& title) override;
    std::vector<std::pair<std::string, std::string>> shown;  // (text, title)
    std::function<void()> onShow;                            // runs while the box is open
};

// A run's checkpoints run a script: an action at a chosen one (counted from 1), and at every one.
class FakeCheckpoint : public RunCheckpoint, public FakeView {
public:
    using FakeView::FakeView;
    void reached() override;
    void at(int n, std::function<void()> action) { m_script[n] = std::move(action); }
    std::function<void(int)> every;
    int count = 0;

private:
    std::map<int, std::function<void()>> m_script;
};

// The views a run writes to, as fakes named after the controls.
struct FakeRunViews {
    explicit FakeRunViews(FakeLog* log)
        : fileList{"fileList", log}, errorList{"errorList", log}, checkedList{"checkedList", log},
          fileCountLabel{"fileCountLabel", log}, byteCountLabel{"byteCountLabel", log},
          currentFileLabel{"currentFileLabel", log}, filesBar{"filesBar", log}, bytesBar{"bytesBar",
                                                                                         log},
          fileProgressBar{"fileProgressBar", log}, otherErrorsBox{"otherErrorsBox", log},
          checkButton{"checkButton", log, true}, abortButton{"abortButton", log, false}
    {}
    RunViews runViews()
    {
        return {fileList,        errorList,        checkedList, fileCountLabel,
                byteCountLabel,  currentFileLabel, filesBar,    bytesBar,
                fileProgressBar, otherErrorsBox,   checkButton, abortButton};
    }

    FakeListView fileList;
    FakeListView errorList;
    FakeListView checkedList;
    FakeLabel fileCountLabel;
    FakeLabel byteCountLabel;
    FakeLabel currentFileLabel;
    FakeProgressBar filesBar;
    FakeProgressBar bytesBar;
    FakeProgressBar fileProgressBar;
    FakeTextBox otherErrorsBox;
    FakeButton checkButton;
    FakeButton abortButton;
};

// Runs a run where it is started, and then its end: a test sees every step in order, on its own
// thread.
class FakeLauncher : public RunLauncher {
public:
    void launch(std::function<void()> run, std::function<void()> ended) override
    {
        run();
        ended();
    }
};

// Runs work set aside at once, unless held: held work waits for finish(), in the order the
// test chooses, as answers from a slow drive come back.
class FakeTasks : public TaskRunner {
public:
    void runAside(std::function<void()> work, std::function<void()> then) override
    {
        if (hold) {
            m_held.emplace_back(std::move(work), std::move(then));
            return;
        }
        work();
        then();
    }
    std::size_t heldCount() const { return m_held.size(); }
    // Runs the held task at `position` and its continuation, and forgets it.
    void finish(std::size_t position)
    {
        auto task = std::move(m_held.at(position));
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(position));
        task.first();
        task.second();
    }
    bool hold = false;

private:
    std::vector<std::pair<std::function<void()>, std::function<void()>>> m_held;
};

}  // namespace velloran::fakes
