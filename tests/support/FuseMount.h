#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velloran::test {

// A FUSE program run in the foreground as our child: mounted when constructed, unmounted
// (and the program ended) when destroyed, including when the mount is still busy.
class FuseMount {
public:
    // `argv` must keep the program in the foreground (-f). Waits until the new mount shows in
    // /proc/self/mountinfo; throws std::runtime_error if the program ends first or the timeout
    // passes. The program's output goes to `logFile` (quoted in that error), or to ours if empty.
    FuseMount(const std::vector<std::string>& argv, const std::filesystem::path& mountPoint,
              const std::filesystem::path& logFile = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~FuseMount();

    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    const std::filesystem::path& mountPoint() const { return m_mountPoint; }
    bool mounted() const;

    // fusermount -u, retried while busy, then a lazy unmount; then waits for the program to
    // end, signalling it if it does not. Safe to call twice; never throws.
    void unmount() noexcept;

    // Runs fusermount -u [-z] on a path; true when it succeeded.
    static bool runFusermount(const std::filesystem::path& mountPoint, bool lazy);

private:
    std::filesystem::path m_mountPoint;
    std::unique_ptr<ChildProcess> m_process;
    int m_mountId = 0;
};

}  // namespace velloran::test
