#pragma once

#include <string>

#include "platform/linux/MountWatch.h"

namespace velloran {

// Watches a mount table kept in an ordinary file (tests, or a copy of a table): inotify on its
// folder, so that rewriting it in place or replacing it by a rename both count. Without inotify
// it answers true every time.
class FileMountWatch final : public MountWatch {
public:
    explicit FileMountWatch(const std::string& path);
    ~FileMountWatch() override;
    FileMountWatch(const FileMountWatch&) = delete;
    FileMountWatch& operator=(const FileMountWatch&) = delete;

    bool changed() override;

private:
    std::string m_name;
    int m_fd = -1;
    bool m_first = true;
};

}  // namespace velloran
