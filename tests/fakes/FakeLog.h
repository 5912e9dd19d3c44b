#pragma once

#include <string>
#include <vector>

namespace velloran::fakes {

// One record of every operation, in order, shared by the fakes of one test.
struct FakeLog {
    std::vector<std::string> entries;
    bool enabled = true;  // off for tests of 100,000 entries, where the record is not wanted
    void add(std::string entry)
    {
        if (enabled)
            entries.push_back(std::move(entry));
    }
    // Entries that begin with `prefix`.
    std::vector<std::string> matching(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
};

}  // namespace velloran::fakes
