#pragma once

#include "support/FuseMount.h"
#include "support/TempDir.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::test {

struct FaultMountOptions {
    // The mount point's last name; empty means the source folder's last name, so a disc's
    // label (its mount point's name) carries over.
    std::string mountName;
    // More arguments for faultfs, such as {"-o", "subtype=NAME"}.
    std::vector<std::string> extraArguments;
    // Where the plan and the mount point go (in a new folder); empty means $TMPDIR.
    std::filesystem::path workParent;
};

// faultfs serving `source` read-only with injected faults. Plan text, one directive a line,
// paths relative to the source with '/', whole-line '#' comments:
//   eio PATH START END     reads overlapping bytes START..END (inclusive) fail with EIO
//   openerr PATH ERRNO     opening PATH fails with that errno
//   listerr PATH ERRNO     opendir/readdir of folder PATH fails ("." or "" for the root)
//   delay MS               every read that reaches faultfs waits MS milliseconds first
//   slow PATH MS           every read of PATH that reaches faultfs waits MS milliseconds more
//   rate BYTES_PER_SECOND  reads of all files together are delivered no faster than that
//   cache keep|direct      keep: page cache kept across opens; direct (default): every read reaches
//   faultfs
//   log FILE               each read that reaches faultfs appends "PATH OFFSET SIZE RESULT" to
//                          FILE (absolute; created if missing): the bytes the kernel asked for,
//                          RESULT ok or the errno's name in lower case (eio, eintr)
// PATH may hold spaces (numbers are taken from the line's end) but not begin or end with one.
class FaultMount {
public:
    // Throws std::runtime_error when faultfs rejects the plan or cannot mount.
    FaultMount(const std::filesystem::path& source, std::string_view plan,
               FaultMountOptions options = {});
    ~FaultMount();

    FaultMount(const FaultMount&) = delete;
    FaultMount& operator=(const FaultMount&) = delete;

    const std::filesystem::path& mountPoint() const { return m_mount->mountPoint(); }
    const std::filesystem::path& planFile() const { return m_planFile; }

    // Replaces the plan; every open, read and listing that starts after this returns uses it.
    // Pages the kernel already cached under "cache keep" are served without asking faultfs.
    // A malformed plan is reported on stderr by faultfs, which keeps the previous one.
    void setPlan(std::string_view plan);

    // Unmounts now rather than on destruction; never throws.
    void unmount() noexcept { m_mount->unmount(); }

    static std::filesystem::path program();

private:
    void writePlan(std::string_view plan);

    TempDir m_dir;
    std::filesystem::path m_planFile;
    timespec m_lastStamp{};
    std::unique_ptr<FuseMount> m_mount;
};

}  // namespace velloran::test
