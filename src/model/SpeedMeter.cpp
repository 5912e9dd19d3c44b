/*
 * Turns a ReadWatch's running byte count into speeds and a time left, then into text for the
 * command line and the picture window. measure() keeps a deque of timed samples across calls, so
 * the recent speed always spans at least Recent seconds. speedLine() and speedCaption() share one
 * formatter, speedsIn(), which takes a table of one language's words. The refusal functions map a
 * SpeedAnswer to an English line or a Japanese caption.
 */
#include "model/SpeedMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velloran {

SpeedMeter::Reading SpeedMeter::measure(const ReadWatch& reads)
{
    Reading reading;
    const std::optional<Clock::time_point> first = reads.firstRead();
    // No read yet: every field stays nullopt, so speedLine() gives "".
    if (!first)
        return reading;
    const Clock::time_point now = reads.clock().now();
    const std::int64_t bytes = reads.bytesRead();
    // The run's first read starts the recent span.
    if (m_samples.empty())
        m_samples.push_back({*first, 0});
    // Polled each second from a first read at t=0, the call at t=7 prunes down to the sample at
    // t=2: the next sample (t=3) is newer than now - Recent, so the loop stops there.
    m_samples.push_back({now, bytes});
    // Keep one sample at or before the start of the recent span.
    while (m_samples.size() > 2 && m_samples[1].at <= now - Recent)
        m_samples.pop_front();

    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // Checked so that a call at the very instant of the first read divides by no zero.
    if (now > *first)
        reading.overall = static_cast<double>(bytes) / seconds(now - *first);
    const Sample& oldest = m_samples.front();
    // Until Recent seconds have passed since the oldest kept sample (at t=3 the span is only 3 s),
    // recent stays nullopt.
    if (now - oldest.at >= Recent)
        reading.recent = static_cast<double>(bytes - oldest.bytes) / seconds(now - oldest.at);

    const std::optional<ReadWatch::HeldRead> held = reads.heldRead();
    // A read held past ReadWatch::Stuck means the recent speed no longer describes the drive, so
    // no time left is given.
    const bool stuck = held && held->held > ReadWatch::Stuck;
    // A zero recent speed would divide by zero, so it gives no estimate either.
    if (!stuck && now - *first >= EstimateAfter && reading.recent && *reading.recent > 0) {
        // Clamped at 0 so that a position past total gives 0 s, never a negative time: 700,000,000
        // bytes left at 2,000,000 B/s give 350 s.
        const std::int64_t remaining = reads.total() - reads.position();
        reading.left = std::chrono::seconds(std::llround(
            static_cast<double>(std::max<std::int64_t>(remaining, 0)) / *reading.recent));
    }
    return reading;
}

std::string speedText(double bytesPerSecond, DiscKind kind)
{
    char text[64];
    // 2,457,600 B/s on a CD gives "2.46 MB/s (16.0x CD)": 2,457,600 / 153,600 = 16.
    std::snprintf(text, sizeof text, "%.2f MB/s", bytesPerSecond / 1e6);
    std::string out = text;
    if (kind != DiscKind::Unknown) {
        const bool cd = kind == DiscKind::Cd;
        std::snprintf(text, sizeof text, " (%.1fx %s)",
                      bytesPerSecond / (cd ? CdSpeed1x : DvdSpeed1x), cd ? "CD" : "DVD");
        out += text;
    }
    return out;
}

std::string durationText(std::chrono::seconds left)
{
    const std::int64_t total = left.count();
    // 3725 s gives 1 h and 125 s over, so 2 min; the seconds are dropped once hours show.
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total % 3600 / 60;
    const std::int64_t seconds = total % 60;
    char text[64];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(hours),
                      static_cast<long long>(minutes));
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    else
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
    return text;
}

std::string speedRefusalCaption(const SpeedAnswer& answer)
{
    switch (answer.kind) {
    // Taken falls through to "", which tells the caller that nothing failed.
    case SpeedAnswer::Kind::Taken: break;
    case SpeedAnswer::Kind::NotADrive: return "このドライブには読み取り速度を設定できません";
    case SpeedAnswer::Kind::DiscImage: return "ディスクイメージには読み取り速度を設定できません";
    case SpeedAnswer::Kind::Refused:
        return "ドライブが速度の設定を受け付けませんでした (" + std::to_string(answer.code) + ")";
    }
    return "";
}

std::string speedRefusalLine(const SpeedAnswer& answer)
{
    switch (answer.kind) {
    case SpeedAnswer::Kind::Taken: break;
    case SpeedAnswer::Kind::NotADrive: return "the speed is not set: this is no optical drive";
    case SpeedAnswer::Kind::DiscImage:
        return "the speed is not set: a disc image has no drive to slow down";
    case SpeedAnswer::Kind::Refused:
        return "the speed is not set: the drive refused the request (error " +
               std::to_string(answer.code) + ")";
    }
    return "";
}

namespace {

// The words of one language around the figures: "now 2.45 MB/s, overall 2.10 MB/s, 45 s left".
struct SpeedWords {
    const char* recent;
    const char* overall;
    const char* separator;
    const char* left;       // before the time left
    const char* leftAfter;  // after it
    std::string (*duration)(std::chrono::seconds);
};

std::string speedsIn(const SpeedMeter::Reading& reading, DiscKind kind, const SpeedWords& words)
{
    std::string line;
    // Each part appears only when its value is present.
    if (reading.recent)
        line = words.recent + speedText(*reading.recent, kind);
    if (reading.overall) {
        if (!line.empty())
            line += words.separator;
        line += words.overall + speedText(*reading.overall, kind);
    }
    // left is set only together with recent, so its separator always follows a speed.
    if (reading.left)
        line += words.separator + (words.left + words.duration(*reading.left)) + words.leftAfter;
    return line;
}

// "1時間2分", "3分20秒", "45秒".
std::string japaneseDuration(std::chrono::seconds left)
{
    const std::int64_t total = left.count();
    // Unlike durationText(), nothing is zero-padded: 3725 s gives "1時間2分".
    if (total >= 3600)
        return std::to_string(total / 3600) + "時間" + std::to_string(total % 3600 / 60) + "分";
    if (total >= 60)
        return std::to_string(total / 60) + "分" + std::to_string(total % 60) + "秒";
    return std::to_string(total) + "秒";
}

}  // namespace

std::string speedLine(const SpeedMeter::Reading& reading, DiscKind kind)
{
    return speedsIn(reading, kind, {"now ", "overall ", ", ", "", " left", &durationText});
}

std::string speedCaption(const SpeedMeter::Reading& reading, DiscKind kind)
{
    return speedsIn(reading, kind, {"速度 ", "平均 ", "・", "残り ", "", &japaneseDuration});
}

}  // namespace velloran
