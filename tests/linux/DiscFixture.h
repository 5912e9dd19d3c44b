#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "TestTree.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxFileServices.h"

namespace velloran::test {

// A listed entry as the tests compare it, printed readably when a check fails.
struct Listed {
    std::string name;
    EntryKind kind = EntryKind::Unknown;
    int failure = 0;

    bool operator==(const Listed&) const = default;
    bool operator<(const Listed& other) const { return name < other.name; }
};

inline void PrintTo(const Listed& entry, std::ostream* out)
{
    const char* kinds[] = {"File", "Folder", "Unknown"};
    *out << '{' << ::testing::PrintToString(entry.name) << ", "
         << kinds[static_cast<int>(entry.kind)];
    if (entry.failure != 0)
        *out << ", failure " << entry.failure;
    *out << '}';
}

// The entries of a listing sorted by name, since the service's order is the file system's.
inline std::vector<Listed> sorted(const FolderListing& listing)
{
    std::vector<Listed> entries;
    for (const FolderEntry& entry : listing.entries)
        entries.push_back({entry.name, entry.kind, entry.failure});
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A temporary tree declared to be the disc in D:, next to an empty drive E:.
class DiscTest : public ::testing::Test {
protected:
    std::string onDisc(const std::string& relative) const { return disc / relative; }

    TempDir disc;
    FixedDriveSource source{
        std::vector<OpticalDrive>{{"disc", disc.path(), "", "test"}, {"empty", "", "", ""}}};
    LinuxFileServices files{source};
};

using Names = std::vector<std::string>;
using Entries = std::vector<Listed>;

}  // namespace velloran::test
