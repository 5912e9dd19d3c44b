#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velloran {

struct ListedFile {
    // Held once and shared with the lists that show it: a disc of 100,000 files with long paths
    // would otherwise keep three copies of every path.
    std::shared_ptr<const std::string> path;
    // 64-bit: a DVD holds files of 4 GiB and more than 2 GiB in all.
    std::int64_t size = 0;
};

}  // namespace velloran
