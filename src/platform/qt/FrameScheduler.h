#pragma once

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>

namespace velloran {

// Collects the views' deferred work (rows, selections, captions, bar values) and applies it in
// one go (at a good moment, in two halves: see flushAtGoodMoment): at each frame of the yield,
// before a modal message box, and once control returns to the event loop. Painting then happens
// per frame instead of per logic call.
class FrameScheduler {
public:
    FrameScheduler();

    // `flusher` runs at every flush; it applies its own pending work, if any.
    void addFlusher(std::function<void()> flusher);
    // The same for a view whose work is applied and painted in the first half of a frame made at
    // a good moment (see flushAtGoodMoment); it says whether it had any.
    void addFirstHalfFlusher(std::function<bool()> flusher);
    // Painting costs 1 to 2 ms a frame; at most this often keeps a fast disc's check close to
    // its reads while the bars still move smoothly.
    static constexpr int PaintIntervalMs = 30;

    // Something became pending: flush when control next reaches the event loop, or once the
    // paint interval has passed.
    void requestFlush();
    // Applies all pending work now (before a message box, or when the views are read).
    void flush();
    // Applies it when the paint interval has passed since the last flush; otherwise makes sure
    // it follows when it has. While good moments come (below), a frame waits for the next one,
    // up to MomentWaitMs past the interval.
    void flushIfDue();
    // Now is a good moment to paint: the reading of the disc goes on meanwhile instead of waiting
    // for this thread. Applies the pending work when the paint interval has passed, and paints
    // it before returning, in two halves when the first-half views had work: those now, the rest
    // at the next good moment (or the next yield or pass of the event loop, if sooner). A whole
    // frame takes longer than the reading goes on by itself on fast media, and then holds the
    // reading up; each half fits.
    void flushAtGoodMoment();
    static constexpr int MomentWaitMs = 16;
    // True during a flush made for a frame rather than on demand: a view may then apply a bounded
    // part of a large backlog and ask for the next frame (requestFlush) for the rest.
    bool inFrameFlush() const { return m_frameFlush; }

private:
    enum class Views { All, FirstHalf, SecondHalf };
    // Applies the pending work of these views; says whether first-half views among them had any.
    bool apply(Views views);
    // The same, for a frame (inFrameFlush()).
    bool flushFrame(Views views = Views::All);
    std::vector<std::function<bool()>> m_firstHalfFlushers;
    std::vector<std::function<void()>> m_flushers;
    QTimer m_timer;
    bool m_requested = false;
    bool m_flushing = false;
    bool m_frameFlush = false;
    bool m_secondHalfDue = false;
    QElapsedTimer m_sinceFlush;
    QElapsedTimer m_sinceMoment;
};

}  // namespace velloran
