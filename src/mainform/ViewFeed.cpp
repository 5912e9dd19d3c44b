/*
 * Gives the run's thread proxies for the window's lists, captions, bars, text box, buttons and
 * message box, and apply() replays what they were told on the window's thread. Lists, the text
 * box, buttons and questions push Ops onto one queue under m_mutex, so their order among each
 * other holds; captions and bars keep only their latest value in slots of their own, applied after
 * the queued ops at each frame. A question halts apply() at its place in the queue until answer(),
 * while the asking thread blocks on m_answered until its question is answered or release() is
 * called. Lists and the text box also keep their own row count and text, so the run reads them
 * back without touching the window.
 */
#include "mainform/ViewFeed.h"

#include <utility>

namespace velloran {

// One recorded call. `target` indexes the arrays apply() builds: lists 0 file, 1 error, 2 checked;
// buttons 0 check, 1 abort.
struct ViewFeed::Op {
    enum class Kind {
        AddColumn,
        ClearRows,
        AddRow,
        SetCell,
        SetSharedCell,
        Select,
        Scroll,
        SetText,
        SetCaret,
        Insert,
        Append,
        Show,
        Hide,
        Question,
    };
    explicit Op(Kind what, int which = 0, int atRow = 0, int atColumn = 0)
        : kind(what), target(which), row(atRow), column(atColumn)
    {}

    Kind kind;
    int target;  // which list or button
    int row;
    int column;
    Align align = Align::Left;
    std::string text;
    SharedText shared;
    std::string title;
};

using Kind = ViewFeed::Op::Kind;

class ViewFeed::List : public ListView {
public:
    List(ViewFeed& feed, int index) : m_feed(feed), m_index(index) {}
    void addColumn(const std::string& title, int widthTwips, Align align) override
    {
        // Op has no width field: the width travels in `row`, and apply() passes op.row back as the
        // width.
        Op op{Kind::AddColumn, m_index};
        op.text = title;
        op.row = widthTwips;
        op.align = align;
        m_feed.push(std::move(op));
    }
    void clear() override
    {
        // The count and the queue change under one lock, so the row number addRow() returns
        // matches where its AddRow sits among the queued ClearRows and AddRows.
        const std::lock_guard lock(m_feed.m_mutex);
        m_rows = 0;
        m_feed.m_queue.push_back(Op{Kind::ClearRows, m_index});
    }
    int addRow() override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        m_feed.m_queue.push_back(Op{Kind::AddRow, m_index});
        // Rows count from 1: after clear(), two addRow() calls return 1 then 2, and the window
        // replays ClearRows, AddRow, AddRow.
        return ++m_rows;
    }
    void setCell(int row, int column, const std::string& text) override
    {
        Op op{Kind::SetCell, m_index, row, column};
        op.text = text;
        m_feed.push(std::move(op));
    }
    void setCell(int row, int column, SharedText text) override
    {
        Op op{Kind::SetSharedCell, m_index, row, column};
        op.shared = std::move(text);
        m_feed.push(std::move(op));
    }
    // The run's own count, which includes rows still queued and not yet on the window.
    int rowCount() const override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        return m_rows;
    }
    void select(int row) override { m_feed.push(Op{Kind::Select, m_index, row}); }
    void scrollIntoView(int row) override { m_feed.push(Op{Kind::Scroll, m_index, row}); }

private:
    ViewFeed& m_feed;
    int m_index;
    int m_rows = 0;  // guarded by the feed's mutex
};

class ViewFeed::Caption : public Label {
public:
    explicit Caption(Label& target) : m_target(target) {}
    // Latest wins: a caption set twice between frames reaches the window once, with the second
    // text.
    void setCaption(const std::string& caption) override
    {
        const std::lock_guard lock(m_mutex);
        m_pending = caption;
        m_dirty = true;
    }
    void apply()
    {
        std::string caption;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_dirty)
                return;
            m_dirty = false;
            // The swap takes the text out and leaves m_pending empty; the window's label is set
            // after the lock is dropped, so a slow label never holds up the run.
            caption.swap(m_pending);
        }
        m_target.setCaption(caption);
    }

private:
    Label& m_target;
    std::mutex m_mutex;
    std::string m_pending;
    bool m_dirty = false;
};

class ViewFeed::Bar : public ProgressBar {
public:
    explicit Bar(ProgressBar& target) : m_target(target) {}
    // After every block: two stores, no lock.
    void setValue(double value) override
    {
        m_value.store(value, std::memory_order_relaxed);
        m_changed.store(true, std::memory_order_release);
    }
    void apply()
    {
        // A frame with no new value since the last leaves the bar alone; values 0.1, 0.2, 0.3 set
        // between two frames reach the window as one setValue with the last stored.
        if (m_changed.exchange(false, std::memory_order_acquire))
            m_target.setValue(m_value.load(std::memory_order_relaxed));
    }

private:
    ProgressBar& m_target;
    std::atomic<double> m_value{0};
    std::atomic<bool> m_changed{false};
};

class ViewFeed::Text : public TextBox {
public:
    explicit Text(ViewFeed& feed) : m_feed(feed) {}
    std::string text() const override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        return m_text;
    }
    void setText(const std::string& text) override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        m_text = text;
        // The run's copy starts with the caret at 0 after new text, so a later insertAtCaret()
        // lands at the start.
        m_caret = 0;
        Op op{Kind::SetText};
        op.text = text;
        m_feed.m_queue.push_back(std::move(op));
    }
    void setCaret(int position) override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        // Clamped to 0..size for the run's copy: -3 gives 0, 50 on a 10-byte text gives 10. The
        // queued op keeps the position as asked.
        m_caret =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), m_text.size());
        m_feed.m_queue.push_back(Op{Kind::SetCaret, 0, position});
    }
    void insertAtCaret(const std::string& text) override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        m_text.insert(m_caret, text);
        // The caret moves past what was inserted, so inserts follow one another: caret 0, insert
        // "ab" then "c" gives "abc" with caret 3.
        m_caret += text.size();
        Op op{Kind::Insert};
        op.text = text;
        m_feed.m_queue.push_back(std::move(op));
    }
    void append(const std::string& text) override
    {
        const std::lock_guard lock(m_feed.m_mutex);
        // Appending leaves the caret where it was.
        m_text += text;
        Op op{Kind::Append};
        op.text = text;
        m_feed.m_queue.push_back(std::move(op));
    }

private:
    ViewFeed& m_feed;
    // What the run wrote so far, for its own reads; guarded by the feed's mutex.
    std::string m_text;
    std::size_t m_caret = 0;
};

class ViewFeed::Switch : public Button {
public:
    Switch(ViewFeed& feed, int index) : m_feed(feed), m_index(index) {}
    void show() override { m_feed.push(Op{Kind::Show, m_index}); }
    void hide() override { m_feed.push(Op{Kind::Hide, m_index}); }

private:
    ViewFeed& m_feed;
    int m_index;
};

class ViewFeed::Messages : public MessageBox {
public:
    explicit Messages(ViewFeed& feed) : m_feed(feed) {}
    void show(const std::string& text, const std::string& title) override
    {
        // Only the window's thread answers questions, so a question asked on it would wait
        // forever; it is shown directly instead.
        if (std::this_thread::get_id() == m_feed.m_windowThread) {
            // Asked by a handler: after what the run told before it, and at once.
            m_feed.apply();
            m_feed.m_direct.show(text, title);
            return;
        }
        std::unique_lock lock(m_feed.m_mutex);
        // Once released, a question from the run is neither queued nor waited on: show() returns
        // at once.
        if (m_feed.m_released)
            return;
        Op op{Kind::Question};
        op.text = text;
        op.title = title;
        m_feed.m_queue.push_back(std::move(op));
        // Each question gets its own number, so the wait ends for this one: asked 3 returns once 3
        // have been answered.
        const std::uint64_t asked = ++m_feed.m_questionsAsked;
        if (m_feed.m_questionAsked) {
            // The handler runs without the lock, so it can reach the feed's locked methods without
            // blocking on this thread.
            lock.unlock();
            m_feed.m_questionAsked();
            lock.lock();
        }
        m_feed.m_answered.wait(
            lock, [&] { return m_feed.m_released || m_feed.m_questionsAnswered >= asked; });
    }

private:
    ViewFeed& m_feed;
};

ViewFeed::ViewFeed(const RunViews& target, MessageBox& direct)
    : m_target(target), m_direct(direct), m_windowThread(std::this_thread::get_id())
{
    // Creation order fixes the indices each List carries and the order RunViews receives them in.
    for (int i = 0; i < 3; ++i)
        m_lists.push_back(std::make_unique<List>(*this, i));
    for (Label* label : {&target.fileCountLabel, &target.byteCountLabel, &target.currentFileLabel})
        m_captions.push_back(std::make_unique<Caption>(*label));
    for (ProgressBar* bar : {&target.filesBar, &target.bytesBar, &target.fileProgressBar})
        m_bars.push_back(std::make_unique<Bar>(*bar));
    m_text = std::make_unique<Text>(*this);
    for (int i = 0; i < 2; ++i)
        m_switches.push_back(std::make_unique<Switch>(*this, i));
    m_messages = std::make_unique<Messages>(*this);
    m_views = std::make_unique<RunViews>(RunViews{
        *m_lists[0], *m_lists[1], *m_lists[2], *m_captions[0], *m_captions[1], *m_captions[2],
        *m_bars[0], *m_bars[1], *m_bars[2], *m_text, *m_switches[0], *m_switches[1]});
}

ViewFeed::~ViewFeed() = default;

MessageBox& ViewFeed::messages() { return *m_messages; }

void ViewFeed::push(Op op)
{
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(op));
}

std::optional<ViewFeed::Question> ViewFeed::apply()
{
    std::vector<Op> ops;
    std::optional<Question> question;
    {
        const std::lock_guard lock(m_mutex);
        // While a question is shown, nothing is applied, captions and bars included.
        if (m_questionShown)
            return std::nullopt;
        std::size_t taken = 0;
        // Ops before the first queued question are applied now; those after it wait for answer().
        while (taken < m_queue.size() && m_queue[taken].kind != Kind::Question)
            ++taken;
        // The question itself is removed (the +1): from [AddRow, SetCell, Question, Append], two
        // ops are applied, the question is returned and Append stays queued.
        if (taken < m_queue.size()) {
            m_questionShown = true;
            question = Question{std::move(m_queue[taken].text), std::move(m_queue[taken].title)};
            ops.assign(
                std::make_move_iterator(m_queue.begin()),
                std::make_move_iterator(m_queue.begin() + static_cast<std::ptrdiff_t>(taken)));
            m_queue.erase(m_queue.begin(),
                          m_queue.begin() + static_cast<std::ptrdiff_t>(taken) + 1);
        } else {
            ops.swap(m_queue);
        }
    }
    // The ops are replayed outside the lock, so the run can go on queuing while the window works.
    ListView* lists[] = {&m_target.fileList, &m_target.errorList, &m_target.checkedList};
    Button* buttons[] = {&m_target.checkButton, &m_target.abortButton};
    for (Op& op : ops) {
        switch (op.kind) {
        case Kind::AddColumn: lists[op.target]->addColumn(op.text, op.row, op.align); break;
        case Kind::ClearRows: lists[op.target]->clear(); break;
        case Kind::AddRow: lists[op.target]->addRow(); break;
        case Kind::SetCell: lists[op.target]->setCell(op.row, op.column, op.text); break;
        case Kind::SetSharedCell:
            lists[op.target]->setCell(op.row, op.column, std::move(op.shared));
            break;
        case Kind::Select: lists[op.target]->select(op.row); break;
        case Kind::Scroll: lists[op.target]->scrollIntoView(op.row); break;
        case Kind::SetText: m_target.otherErrorsBox.setText(op.text); break;
        case Kind::SetCaret: m_target.otherErrorsBox.setCaret(op.row); break;
        case Kind::Insert: m_target.otherErrorsBox.insertAtCaret(op.text); break;
        case Kind::Append: m_target.otherErrorsBox.append(op.text); break;
        case Kind::Show: buttons[op.target]->show(); break;
        case Kind::Hide: buttons[op.target]->hide(); break;
        case Kind::Question: break;
        }
    }
    // Slots go after the queued ops, once per frame.
    applySlots();
    return question;
}

void ViewFeed::applySlots()
{
    for (const auto& caption : m_captions)
        caption->apply();
    for (const auto& bar : m_bars)
        bar->apply();
}

void ViewFeed::answer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_questionShown = false;
        // answer() counts one answer; each waiting show() compares the count with its own number.
        ++m_questionsAnswered;
    }
    m_answered.notify_all();
}

void ViewFeed::release()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag ends every wait, present and later, in show().
        m_released = true;
    }
    m_answered.notify_all();
}

bool ViewFeed::idle() const
{
    const std::lock_guard lock(m_mutex);
    // Caption and bar slots are not counted: a value set but not yet applied still reads as idle.
    return m_queue.empty() && !m_questionShown;
}

}  // namespace velloran
