/*
 * Implements every FileServices operation by calling the same one on the wrapped services with the
 * same arguments and returning its result unchanged; exceptions from the wrapped services pass
 * straight through. Layers derived from this class override only the calls they time or delay and
 * inherit the rest.
 */
#include "ForwardingFileServices.h"

namespace velloran::bench {

FolderListing ForwardingFileServices::listFolder(const std::string& folder)
{
    return m_inner.listFolder(folder);
}

std::string ForwardingFileServices::volumeLabel(const std::string& root)
{
    return m_inner.volumeLabel(root);
}

std::int64_t ForwardingFileServices::fileSize(const std::string& path)
{
    return m_inner.fileSize(path);
}

// read takes no path, so the current file is held by the wrapped services between open and close;
// forwarding each call keeps that sequence intact.
void ForwardingFileServices::open(const std::string& path) { m_inner.open(path); }

void ForwardingFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    m_inner.read(offset, buffer, count);
}

void ForwardingFileServices::close() { m_inner.close(); }

std::vector<DriveInfo> ForwardingFileServices::drives() { return m_inner.drives(); }

std::vector<std::string> ForwardingFileServices::filesInFolder(const std::string& folder)
{
    return m_inner.filesInFolder(folder);
}

std::optional<std::string> ForwardingFileServices::readSmallFile(const std::string& path,
                                                                 std::size_t limit)
{
    return m_inner.readSmallFile(path, limit);
}

FolderIdentity ForwardingFileServices::folderIdentity(const std::string& folder)
{
    return m_inner.folderIdentity(folder);
}

void ForwardingFileServices::openRescueFolder(const std::string& folder,
                                              const FolderIdentity& accepted)
{
    m_inner.openRescueFolder(folder, accepted);
}

void ForwardingFileServices::closeRescueFolder() { m_inner.closeRescueFolder(); }

void ForwardingFileServices::createFolder(const std::string& folder)
{
    m_inner.createFolder(folder);
}

void ForwardingFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                      bool overwrite, Digest* written)
{
    // `written` is handed on as given, so the wrapped copy decides whether to fill it.
    m_inner.copyFile(source, destFolder, overwrite, written);
}

std::unique_ptr<CopyWriter> ForwardingFileServices::startCopy(const std::string& destFolder,
                                                              const std::string& name,
                                                              std::int64_t size, bool overwrite)
{
    return m_inner.startCopy(destFolder, name, size, overwrite);
}

std::unique_ptr<CopyWriter> ForwardingFileServices::reopenCopy(const std::string& path,
                                                               std::int64_t size)
{
    return m_inner.reopenCopy(path, size);
}

std::optional<std::string> ForwardingFileServices::readFile(const std::string& path,
                                                            std::size_t limit)
{
    return m_inner.readFile(path, limit);
}

std::optional<EntryKind> ForwardingFileServices::entryAt(const std::string& path)
{
    return m_inner.entryAt(path);
}

void ForwardingFileServices::writeFile(const std::string& path, const std::string& content)
{
    m_inner.writeFile(path, content);
}

void ForwardingFileServices::appendFile(const std::string& path, const std::string& content)
{
    m_inner.appendFile(path, content);
}

void ForwardingFileServices::removeFile(const std::string& path) { m_inner.removeFile(path); }

void ForwardingFileServices::digestFile(const std::string& path, Digest& digest)
{
    m_inner.digestFile(path, digest);
}

// Being noexcept, an exception from the wrapped cancelCopy would end the program instead of
// propagating.
void ForwardingFileServices::cancelCopy() noexcept { m_inner.cancelCopy(); }

std::vector<std::string> ForwardingFileServices::subfolders(const std::string& folder)
{
    return m_inner.subfolders(folder);
}

std::string ForwardingFileServices::currentFolder(char letter)
{
    return m_inner.currentFolder(letter);
}

// Returns the wrapped services' reader itself; a derived layer can wrap it in a PerRunReader to
// watch a run's reads.
std::unique_ptr<DiscReader> ForwardingFileServices::newDiscReader()
{
    return m_inner.newDiscReader();
}

// Likewise unwrapped here; a derived layer can put a PerRunTarget around it.
std::unique_ptr<RescueTarget> ForwardingFileServices::newRescueTarget()
{
    return m_inner.newRescueTarget();
}

}  // namespace velloran::bench
