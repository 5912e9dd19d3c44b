#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestTree.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran::test {

// A temporary tree declared to be the disc in D:, next to an empty drive E:.
class DiscTest : public ::testing::Test {
protected:
    struct Pass {
        std::vector<std::string> names;  // sorted
        std::vector<int> errors;         // codes of entries that failed alone
        int fatal = 0;                   // code that ended the pass
    };

    // Runs a whole pass the way the listing does: a failed entry is noted and the pass goes on.
    Pass pass(const std::string& folder, int mask)
    {
        Pass result;
        bool first = true;
        for (int guard = 0; guard < 10000; ++guard) {
            std::string name;
            try {
                name = first ? files.firstEntry(folder, mask) : files.nextEntry();
            } catch (const PlatformError& e) {
                first = false;
                if (!e.passGoesOn()) {
                    result.fatal = e.code();
                    break;
                }
                result.errors.push_back(e.code());
                continue;
            }
            first = false;
            if (name.empty())
                break;
            result.names.push_back(name);
        }
        std::sort(result.names.begin(), result.names.end());
        return result;
    }

    std::string onDisc(const std::string& relative) const { return disc / relative; }

    TempDir disc;
    FixedDriveSource source{std::vector<OpticalDrive>{{"disc", disc.path(), "", "test"}, {"empty", "", "", ""}}};
    LinuxFileServices files{source};
};

using Names = std::vector<std::string>;

}  // namespace velloran::test
