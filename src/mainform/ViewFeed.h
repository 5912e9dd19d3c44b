#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check/RunViews.h"
#include "platform/WindowServices.h"

namespace velloran {

// How a run on its own thread reaches the window's views. The run writes to views() and
// messages() from its thread; the window's thread applies what they were told, in the order it
// was told, at each frame (apply()). Captions and bar values are latest-wins slots (a bar's value
// is one atomic: the run sets it after every block); rows, lines, buttons and message boxes are
// queued in order. A message box asked from the run's thread is a question: the run waits until
// the window has shown it and it was closed, or until the window goes (release()).
class ViewFeed {
public:
    struct Question {
        std::string text;
        std::string title;
    };
    // One queued operation on a view.
    struct Op;

    // `target`: the window's views, written by apply() only. `direct`: the window's own message
    // box, for messages asked on the window's thread. Made on the window's thread.
    ViewFeed(const RunViews& target, MessageBox& direct);
    ~ViewFeed();
    ViewFeed(const ViewFeed&) = delete;
    ViewFeed& operator=(const ViewFeed&) = delete;

    // What a run writes to, from any thread.
    const RunViews& views() const { return *m_views; }
    MessageBox& messages();

    // The window's thread: applies what was told, in order, up to a question not yet answered.
    // Returns that question the first time apply() reaches it: the window shows it, then calls
    // answer().
    std::optional<Question> apply();
    void answer();
    // The window is going: the question waiting, and any asked later, are answered at once.
    void release();
    // Called on the run's thread as it asks a question: the window then takes it at once rather
    // than at its next frame. Set before any run starts.
    void setQuestionHandler(std::function<void()> handler) { m_questionAsked = std::move(handler); }
    // Nothing is waiting to be applied.
    bool idle() const;

private:
    class List;
    class Caption;
    class Bar;
    class Text;
    class Switch;
    class Messages;

    void push(Op op);
    void applySlots();

    RunViews m_target;
    MessageBox& m_direct;
    const std::thread::id m_windowThread;
    std::function<void()> m_questionAsked;

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::vector<Op> m_queue;                // guarded by m_mutex
    bool m_questionShown = false;           // guarded by m_mutex: the front question is being shown
    std::uint64_t m_questionsAsked = 0;     // guarded by m_mutex
    std::uint64_t m_questionsAnswered = 0;  // guarded by m_mutex
    bool m_released = false;                // guarded by m_mutex

    std::vector<std::unique_ptr<List>> m_lists;
    std::vector<std::unique_ptr<Caption>> m_captions;
    std::vector<std::unique_ptr<Bar>> m_bars;
    std::unique_ptr<Text> m_text;
    std::vector<std::unique_ptr<Switch>> m_switches;
    std::unique_ptr<Messages> m_messages;
    std::unique_ptr<RunViews> m_views;
};

}  // namespace velloran
