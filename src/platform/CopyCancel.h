#pragma once

#include <atomic>
#include <cstdint>

namespace velloran {

// Which copies a cancel reaches: every one begun before it (a copy written piece by piece may
// stay open while others begin and end), never one begun after. Thread-safe.
class CopyCancel {
public:
    // The number of an operation that no cancel reaches: the program's own bookkeeping, which a
    // stop must never leave half done.
    static constexpr std::uint64_t Never = ~std::uint64_t{0};

    // The number of a copy that begins now.
    std::uint64_t begin() noexcept { return m_begun.fetch_add(1) + 1; }
    void cancel() noexcept
    {
        const std::uint64_t begun = m_begun.load();
        std::uint64_t cancelled = m_cancelled.load();
        while (cancelled < begun && !m_cancelled.compare_exchange_weak(cancelled, begun)) {
        }
    }
    bool cancelled(std::uint64_t copy) const noexcept { return m_cancelled.load() >= copy; }

private:
    std::atomic<std::uint64_t> m_begun{0};
    std::atomic<std::uint64_t> m_cancelled{0};
};

}  // namespace velloran
