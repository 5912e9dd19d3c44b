/*
 * Wraps a DriveCatalogue and forwards every call, except one case. Once arm is called, asking the
 * label of the one chosen root blocks until release is called or the hold time passes. arm,
 * release and volumeLabel share their flags under one mutex. Nothing clears the flags, so after
 * release every later label query passes straight through.
 */
#include "SlowLabelCatalogue.h"

namespace velloran::bench {

SlowLabelCatalogue::SlowLabelCatalogue(DriveCatalogue& inner, std::string root,
                                       std::chrono::milliseconds hold)
    : m_inner(inner), m_root(std::move(root)), m_hold(hold)
{}

void SlowLabelCatalogue::arm()
{
    std::lock_guard lock(m_mutex);
    m_armed = true;
}

void SlowLabelCatalogue::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
}

std::vector<DriveInfo> SlowLabelCatalogue::drives() { return m_inner.drives(); }

std::string SlowLabelCatalogue::volumeLabel(const std::string& root)
{
    if (root == m_root) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before sleeping, so a release that came first returns at once;
        // with a 5 s hold and no release, the call waits 5 s and then asks inner.
        if (m_armed)
            m_released.wait_for(lock, m_hold, [this] { return m_release; });
    }
    // The lock ends with the if block, so the inner query runs unlocked.
    return m_inner.volumeLabel(root);
}

std::vector<std::string> SlowLabelCatalogue::filesInFolder(const std::string& folder)
{
    return m_inner.filesInFolder(folder);
}

std::optional<std::string> SlowLabelCatalogue::readSmallFile(const std::string& path,
                                                             std::size_t limit)
{
    return m_inner.readSmallFile(path, limit);
}

FolderIdentity SlowLabelCatalogue::folderIdentity(const std::string& folder)
{
    return m_inner.folderIdentity(folder);
}

std::vector<std::string> SlowLabelCatalogue::subfolders(const std::string& folder)
{
    return m_inner.subfolders(folder);
}

std::string SlowLabelCatalogue::currentFolder(char letter) { return m_inner.currentFolder(letter); }

}  // namespace velloran::bench
