/*
 * Gives each run its own reader over the in-memory files and records every disc call through note.
 * A reader's open, read and close update a shared open-reader count under the disc's mutex. A read
 * that matches stuckPath and stuckOffset, and closes of heldClosePath, wait at their gates so
 * tests can hold a run mid-operation. When copiesHang is set, copyFile waits until cancelCopy or a
 * timeout and then throws.
 */
#include "GatedDisc.h"

namespace velloran::test {

class GatedDisc::Reader final : public DiscReader {
public:
    explicit Reader(GatedDisc& disc) : m_disc(disc) {}
    // Closing here means a reader dropped with its file still open does not stay in openReaders.
    ~Reader() override { Reader::close(); }
    FolderListing listFolder(const std::string& folder) override
    {
        return m_disc.listFolder(folder);
    }
    std::int64_t fileSize(const std::string& path) override { return m_disc.fileSize(path); }
    void open(const std::string& path) override
    {
        close();
        m_disc.note("open " + path);
        // An unknown path throws before m_path is set or the count is raised, so a failed open
        // leaves the reader closed.
        if (m_disc.files.count(path) == 0)
            throw PlatformError(2);
        m_path = path;
        const std::lock_guard lock(m_disc.m_mutex);
        ++m_disc.m_openReaders;
    }
    void read(std::int64_t offset, char*, std::int32_t count) override
    {
        m_disc.note("read " + m_path + " " + std::to_string(offset) + " " + std::to_string(count));
        if (m_path.empty())
            throw PlatformError(9);
        bool stuck = false;
        {
            const std::lock_guard lock(m_disc.m_mutex);
            // m_stuckOnce belongs to the disc, so only the first matching read of any reader
            // waits, and a later run reads past that offset.
            if (m_path == m_disc.stuckPath && offset == m_disc.stuckOffset && !m_disc.m_stuckOnce)
                stuck = m_disc.m_stuckOnce = true;
        }
        // Waiting outside the lock lets other threads use the disc while this read is held.
        if (stuck)
            m_disc.stuck.pass();
        // A read that ends exactly at the file size is allowed: for a size of 1636, offset 1536
        // with count 100 passes.
        if (offset + count > m_disc.files.at(m_path))
            throw PlatformError(61);
    }
    void close() override
    {
        if (m_path.empty())
            return;
        if (m_path == m_disc.heldClosePath)
            m_disc.heldClose.pass();
        m_disc.note("close " + m_path);
        m_path.clear();
        const std::lock_guard lock(m_disc.m_mutex);
        --m_disc.m_openReaders;
    }

private:
    GatedDisc& m_disc;
    std::string m_path;
};

std::unique_ptr<DiscReader> GatedDisc::newDiscReader() { return std::make_unique<Reader>(*this); }

FolderListing GatedDisc::listFolder(const std::string& folder)
{
    note("list " + folder);
    FolderListing listing;
    if (folder != "D:\\")
        return listing;
    for (const auto& [path, size] : files)
        listing.entries.push_back({path.substr(3), EntryKind::File, 0});
    return listing;
}

std::int64_t GatedDisc::fileSize(const std::string& path)
{
    const auto it = files.find(path);
    if (it == files.end())
        throw PlatformError(2);
    return it->second;
}

void GatedDisc::copyFile(const std::string& source, const std::string& destFolder, bool, Digest*)
{
    note("copy " + source + " " + destFolder);
    if (!copiesHang)
        return;
    std::unique_lock lock(m_mutex);
    // A cancel before this copy began was meant for another.
    m_cancel = false;
    m_copying = true;
    // Wakes waitForCopy, which waits on this same condition variable for m_copying.
    m_cancelled.notify_all();
    m_cancelled.wait_for(lock, 30s, [&] { return m_cancel; });
    m_cancel = false;
    m_copying = false;
    // Throws whether the wait was cancelled or timed out.
    throw PlatformError(125);
}

void GatedDisc::cancelCopy() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    m_cancelled.notify_all();
}

}  // namespace velloran::test
