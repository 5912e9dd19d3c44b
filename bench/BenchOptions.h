#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloran::bench {

struct BenchOptions {
    int rounds = 5;
    bool check = true;      // the large-file checks at 512 and 65,536 bytes
    bool listing = true;    // the many-small-files listing, then one full check of them
    bool drives = true;     // resolving drive-letter paths, against reading the mount table
    bool stalls = true;     // a stuck read, copy and label, and 20,000 failing entries
    bool throttled = true;  // a check through a medium paced at a DVD's speed (needs FUSE)
    bool verify = true;     // a check that verifies every file against a SHA256SUMS, against none
    bool progress = true;   // a check with the picture of the run open, against one without
    bool map = true;        // map mode on a sound disc, and its failed reads on a damaged one
    bool device = true;     // a disc image read through a loop device (needs root)
    std::vector<std::int32_t> blockSizes{512, 65536};
    int checkFiles = 64;
    std::int64_t checkMiB = 256;
    int listingFiles = 100000;
    int listingFolders = 1000;
};

// Parses the command line; on a bad or --help argument, returns nothing with the text to print
// in `message`.
std::optional<BenchOptions> parseOptions(int argc, char** argv, std::string& message);

}  // namespace velloran::bench
