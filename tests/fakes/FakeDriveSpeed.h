#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/DriveSpeed.h"

namespace velloran::fakes {

// A drive speed that records what it is asked (from any thread) and answers as told: `answer` to
// every speed, and each letter's kind from `kinds` (Unknown for the rest).
class FakeDriveSpeed : public DriveSpeed {
public:
    SpeedAnswer setSpeed(char letter, int times) override
    {
        const std::lock_guard lock(m_mutex);
        asked.emplace_back(letter, times);
        return answer;
    }
    DiscKind discKind(char letter) override
    {
        const std::lock_guard lock(m_mutex);
        m_kindsAsked.push_back(letter);
        const auto found = kinds.find(letter);
        return found == kinds.end() ? DiscKind::Unknown : found->second;
    }
    std::vector<char> kindsAsked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_kindsAsked;
    }

    std::vector<std::pair<char, int>> asked;
    SpeedAnswer answer;
    std::map<char, DiscKind> kinds;

private:
    mutable std::mutex m_mutex;
    std::vector<char> m_kindsAsked;  // guarded by m_mutex
};

}  // namespace velloran::fakes
