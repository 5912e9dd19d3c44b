#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/ReadWatch.h"
#include "platform/WindowServices.h"

namespace velloran {

// A read the drive has held for longer than a healthy disc ever takes: told to the user, so that
// a program waiting on a failing disc does not look hung.
struct ReadWait {
    static constexpr std::chrono::seconds ShownAfter = ReadWatch::Stuck;

    std::string fileName;
    std::int64_t offset = 0;
    std::int64_t seconds = 0;
    // A stop was asked for: the run ends when the drive answers.
    bool stopping = false;

    // The read `reads` has waited on for more than ShownAfter; nullopt when none.
    static std::optional<ReadWait> of(const ReadWatch& reads, bool stopping);
    // "チェック中のファイル: 動画.mp4（ドライブ応答待ち 17秒・123,456,512バイト目）"
    std::string caption() const;
    // The command line's line: "waiting 17 s for the drive: 動画.mp4 at byte 123,456,512".
    std::string line() const;
};

// The current-file label of the window: the run's caption, or, while a read waits, the caption
// with the wait; the run's caption again once the read has returned.
class WaitCaption : public Label {
public:
    explicit WaitCaption(Label& label) : m_label(label) {}
    void setCaption(const std::string& caption) override;
    // Each frame: the wait now, or nullopt.
    void show(const std::optional<ReadWait>& wait);

private:
    Label& m_label;
    std::string m_caption;
    std::string m_shown;
};

// The command line's lines about a waiting read: the first once the wait shows, then at most
// one every Every, so that a log of a failing disc stays readable.
class ReadWaitNotices {
public:
    static constexpr std::chrono::seconds Every{5};
    std::optional<std::string> due(const std::optional<ReadWait>& wait,
                                   RunClock::Clock::time_point now);

private:
    std::optional<RunClock::Clock::time_point> m_last;
};

}  // namespace velloran
