#include "TimingFileServices.h"

namespace velloran::bench {

TimingFileServices::TimingFileServices(FileServices& inner) : m_inner(inner) {}

void TimingFileServices::reset(std::function<void()> afterFirstOpen)
{
    m_afterFirstOpen = std::move(afterFirstOpen);
    m_firstOpen.reset();
    m_opens = 0;
    m_bytesRead = 0;
}

FolderListing TimingFileServices::listFolder(const std::string& folder)
{
    return m_inner.listFolder(folder);
}

std::string TimingFileServices::volumeLabel(const std::string& root)
{
    return m_inner.volumeLabel(root);
}

std::int64_t TimingFileServices::fileSize(const std::string& path)
{
    return m_inner.fileSize(path);
}

void TimingFileServices::open(const std::string& path)
{
    m_opens += 1;
    if (m_firstOpen) {
        m_inner.open(path);
        return;
    }
    m_firstOpen = Clock::now();
    // The hook runs even when the open fails, so that a listing-only run always stops here.
    try {
        m_inner.open(path);
    } catch (...) {
        if (m_afterFirstOpen)
            m_afterFirstOpen();
        throw;
    }
    if (m_afterFirstOpen)
        m_afterFirstOpen();
}

void TimingFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    m_inner.read(offset, buffer, count);
    m_bytesRead += count;
}

void TimingFileServices::close() { m_inner.close(); }

std::vector<DriveInfo> TimingFileServices::drives() { return m_inner.drives(); }

std::int64_t TimingFileServices::filesInFolder(const std::string& folder)
{
    return m_inner.filesInFolder(folder);
}

FolderIdentity TimingFileServices::folderIdentity(const std::string& folder)
{
    return m_inner.folderIdentity(folder);
}

void TimingFileServices::openRescueFolder(const std::string& folder, const FolderIdentity& accepted)
{
    m_inner.openRescueFolder(folder, accepted);
}

void TimingFileServices::closeRescueFolder() { m_inner.closeRescueFolder(); }

void TimingFileServices::cancelCopy() noexcept { m_inner.cancelCopy(); }

void TimingFileServices::createFolder(const std::string& folder) { m_inner.createFolder(folder); }

void TimingFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                  bool overwrite)
{
    m_inner.copyFile(source, destFolder, overwrite);
}

std::vector<std::string> TimingFileServices::subfolders(const std::string& folder)
{
    return m_inner.subfolders(folder);
}

std::string TimingFileServices::currentFolder(char letter) { return m_inner.currentFolder(letter); }

}  // namespace velloran::bench
