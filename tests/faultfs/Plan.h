#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace faultfs {

enum class CacheMode { Direct, Keep };

// Inclusive byte range.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// The faults to inject, keyed by paths relative to the source root ("" is the root).
struct Plan {
    std::map<std::string, std::vector<ByteRange>> readErrors;
    std::map<std::string, int> openErrors;
    std::map<std::string, int> listErrors;
    std::chrono::milliseconds readDelay{0};
    // Reads of these files wait this long more (a damaged area the drive retries).
    std::map<std::string, std::chrono::milliseconds> pathDelays;
    // Bytes a second that reads of all files together are served at, like a drive; 0: no limit.
    std::uint64_t readRate = 0;
    CacheMode cache = CacheMode::Direct;
    // Absolute path of a file that gets one line "PATH OFFSET SIZE RESULT" per read that reaches
    // faultfs, so a test can see which bytes were asked for; empty: no log.
    std::string readLog;

    // True when a read of `size` bytes at `offset` touches a failing range.
    bool readFails(const std::string& path, std::uint64_t offset, std::uint64_t size) const;
    // The errno to fail with, or 0.
    int openError(const std::string& path) const;
    int listError(const std::string& path) const;
    // How long a read of `path` waits before it is served.
    std::chrono::milliseconds delayFor(const std::string& path) const;
};

class PlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the plan text; throws PlanError naming the line on any malformed directive.
Plan parsePlan(std::string_view text);

// "/a/b", "./a/b/" and "a/b" all become "a/b"; "/", "." and "" become "".
std::string normalisePath(std::string_view path);

}  // namespace faultfs
