/*
 * Turns a ReadWatch's held read into what the window shows: a caption for the wait label and a log
 * line, each noting when a stop waits on the drive. WaitCaption swaps the label's own caption back
 * once no wait is shown, and ReadWaitNotices lets at most one line out per Every.
 */
#include "mainform/ReadWait.h"

#include "model/TextHelpers.h"

namespace velloran {

std::optional<ReadWait> ReadWait::of(const ReadWatch& reads, bool stopping)
{
    const std::optional<ReadWatch::HeldRead> held = reads.heldRead();
    // Nothing is shown until a read has been held longer than ShownAfter and its file is known.
    if (!held || held->held <= ShownAfter || !held->path)
        return std::nullopt;
    return ReadWait{fileNameOf(*held->path), held->offset,
                    std::chrono::duration_cast<std::chrono::seconds>(held->held).count(), stopping};
}

std::string ReadWait::caption() const
{
    std::string text = "チェック中のファイル: " + fileName + "（ドライブ応答待ち " +
                       std::to_string(seconds) + "秒・" + withThousandsSeparators(offset) +
                       "バイト目";
    if (stopping)
        text += "・応答があり次第停止します";
    return text + "）";
}

std::string ReadWait::line() const
{
    std::string name = fileName;
    // A name from the disc may hold a line break, which would forge a line of its own.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    std::string text = "waiting " + std::to_string(seconds) + " s for the drive: " + name +
                       " at byte " + withThousandsSeparators(offset);
    if (stopping)
        text += "; the check stops when the drive answers";
    return text;
}

void WaitCaption::setCaption(const std::string& caption)
{
    m_caption = caption;
    // While a wait is shown, a new caption is only stored, and it appears when the wait ends.
    if (m_shown.empty())
        m_label.setCaption(caption);
}

void WaitCaption::show(const std::optional<ReadWait>& wait)
{
    const std::string shown = wait ? wait->caption() : std::string();
    // Unchanged text is skipped, so polling does not reset the label each frame.
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_label.setCaption(shown.empty() ? m_caption : shown);
}

std::optional<std::string> ReadWaitNotices::due(const std::optional<ReadWait>& wait,
                                                RunClock::Clock::time_point now)
{
    // The first line is due at once. m_last is not cleared between waits, so a new wait within
    // Every of the last line waits its turn.
    if (!wait || (m_last && now - *m_last < Every))
        return std::nullopt;
    m_last = now;
    return wait->line();
}

}  // namespace velloran
