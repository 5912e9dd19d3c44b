/*
 * Reads files from a parsed disc volume by path: a path begins with the reader's root and names
 * entries separated by backslashes. The medium is opened and its volume parsed through the
 * supplied callables on first use, then kept. entryAt() walks down from the volume's root through
 * per-folder name maps that childOf() builds lazily. open() selects one file; read() then maps
 * file offsets onto that file's sector extents, and modifiedTime() and openExtents() describe it.
 * Failures throw through fail() with an errno value.
 */
#include "platform/linux/VolumeDiscReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/PlatformError.h"
#include "platform/linux/DriveMap.h"
#include "platform/linux/FileOps.h"

namespace velloran {

namespace {

// Lists extents as sector numbers for error text: extents {100, 3 sectors} and {200, 1 sector}
// give "100-102, 200", and no extents give "none".
std::string sectorsText(const std::vector<DiscExtent>& extents)
{
    std::string text;
    for (const DiscExtent& extent : extents) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(extent.firstSector);
        if (extent.sectors > 1)
            text += "-" + std::to_string(extent.firstSector + extent.sectors - 1);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

VolumeDiscReader::VolumeDiscReader(std::string root, Open open, Parse parse)
    : m_root(std::move(root)), m_openMedium(std::move(open)), m_parse(std::move(parse))
{}

const DiscVolume& VolumeDiscReader::volume()
{
    // The medium is opened once, on first need; if opening throws, nothing is kept and the next
    // call tries again. The parse below likewise runs at most once per reader.
    if (!m_medium.source)
        m_medium = m_openMedium();
    if (!m_volume)
        m_volume = m_parse(*m_medium.source, m_medium.sessionStart);
    return *m_volume;
}

const DiscEntry& VolumeDiscReader::entryAt(const std::string& path)
{
    // The path must begin with the root, and what follows is split at each backslash. A rest of
    // "A\B" looks up A in the root and then B in A, and a path equal to the root gives the
    // volume's root.
    if (path.size() < m_root.size() || path.compare(0, m_root.size(), m_root) != 0)
        fail(EINVAL, "not on this disc", path);
    const DiscEntry* entry = &volume().root;
    std::string_view rest = std::string_view(path).substr(m_root.size());
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view name = rest.substr(0, end);
        // When no backslash remains, end equals the size and the whole rest is consumed, ending
        // the loop.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!entry->folder)
            fail(ENOTDIR, "not a folder", path);
        // A folder whose directory could not be read fails with the errno recorded for it, rather
        // than reporting its names as missing.
        if (entry->listingFailure != 0)
            fail(entry->listingFailure, "the folder's directory cannot be read", path);
        entry = childOf(*entry, name);
        if (!entry)
            fail(ENOENT, "no such entry", path);
    }
    return *entry;
}

const DiscEntry* VolumeDiscReader::childOf(const DiscEntry& folder, std::string_view name)
{
    // A folder's map is built on its first lookup and kept afterwards, keyed by the entry's
    // address in the parsed volume.
    auto [known, added] = m_children.try_emplace(&folder);
    if (added) {
        known->second.reserve(folder.children.size());
        // The first of two entries of one name is the one found, as a scan would find it.
        for (const DiscEntry& child : folder.children)
            known->second.try_emplace(child.name, &child);
    }
    const auto found = known->second.find(name);
    return found == known->second.end() ? nullptr : found->second;
}

FolderListing VolumeDiscReader::listFolder(const std::string& folder)
{
    const DiscEntry& entry = entryAt(folder);
    if (!entry.folder)
        fail(ENOTDIR, "not a folder", folder);
    if (entry.listingFailure != 0)
        fail(entry.listingFailure,
             "the folder's directory cannot be read (sectors " + sectorsText(entry.extents) + ")",
             folder);
    FolderListing listing;
    for (const DiscEntry& child : entry.children)
        listing.entries.push_back({child.name, child.folder ? EntryKind::Folder : EntryKind::File,
                                   DriveMap::nameFits(child.name) ? 0 : EILSEQ});
    return listing;
}

std::int64_t VolumeDiscReader::fileSize(const std::string& path)
{
    const DiscEntry& entry = entryAt(path);
    if (entry.folder)
        fail(EISDIR, "not a regular file", path);
    return entry.size;
}

void VolumeDiscReader::open(const std::string& path)
{
    // Closing first means a failed open leaves no file open and no sectors held.
    close();
    const DiscEntry& entry = entryAt(path);
    if (entry.folder)
        fail(EISDIR, "not a regular file", path);
    m_open = &entry;
}

void VolumeDiscReader::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    if (!m_open)
        fail(EBADF, "no open file", "");
    if (count < 0 || offset < 0)
        fail(EINVAL, "bad read range", "");
    // Written as offset > size - count so the check cannot overflow; a read must lie wholly within
    // the file's recorded size.
    if (offset > m_open->size - count)
        fail(ENODATA, "file ended before the block", "");
    std::int64_t extentStart = 0;  // the file's byte at which the extent begins
    std::int64_t done = 0;
    for (const DiscExtent& extent : m_open->extents) {
        if (done == count)
            break;
        const std::int64_t extentBytes = extent.sectors * DiscSectorSize;
        const std::int64_t from = offset + done;
        // Extents wholly before the block only advance extentStart, the file offset at which the
        // next extent begins.
        if (from >= extentStart + extentBytes) {
            extentStart += extentBytes;
            continue;
        }
        // This extent's part of the block, in whole sectors.
        const std::int64_t within = from - extentStart;
        const std::int64_t bytes = std::min<std::int64_t>(count - done, extentBytes - within);
        const std::int64_t firstSector = within / DiscSectorSize;
        // Rounded up to whole sectors: a block starting half a sector into an extent and one
        // sector long spans that extent's sectors 0 and 1, with skip of half a sector.
        const std::int64_t endSector = (within + bytes + DiscSectorSize - 1) / DiscSectorSize;
        const auto sectors = static_cast<std::int32_t>(endSector - firstSector);
        const std::int64_t skip = within - firstSector * DiscSectorSize;
        const std::int64_t first = extent.firstSector + firstSector;
        // A block that starts and ends on sector boundaries is read straight into the caller's
        // buffer. With a null buffer the sectors are still read, into scratch, but nothing is
        // copied out.
        const bool whole = buffer && skip == 0 && bytes == sectors * DiscSectorSize;
        // Sectors held from this file's last read through scratch are copied out without touching
        // the medium. When m_heldSectors is zero no range matches, since each part spans at least
        // one sector.
        if (first >= m_heldFirst && first + sectors <= m_heldFirst + m_heldSectors) {
            // Blocks smaller than a sector: the rest of a sector this file's last read brought.
            if (buffer)
                std::memcpy(buffer + done,
                            m_scratch.data() + (first - m_heldFirst) * DiscSectorSize + skip,
                            static_cast<std::size_t>(bytes));
        } else if (whole) {
            m_medium.source->readSectors(first, sectors, buffer + done);
        } else {
            // Nothing is marked held until the new sectors arrive, so a failing read cannot leave
            // old scratch contents treated as valid.
            m_heldSectors = 0;
            char* into = m_scratch.reserve(static_cast<std::size_t>(sectors) *
                                           static_cast<std::size_t>(DiscSectorSize));
            m_medium.source->readSectors(first, sectors, into);
            m_heldFirst = first;
            m_heldSectors = sectors;
            if (buffer)
                std::memcpy(buffer + done, into + skip, static_cast<std::size_t>(bytes));
        }
        done += bytes;
        extentStart += extentBytes;
    }
    // Extents that cover fewer bytes than the recorded size end the loop short of count.
    if (done < count)
        fail(ENODATA, "the file's data ends before its size", "");
}

void VolumeDiscReader::close()
{
    m_open = nullptr;
    // Held sectors belong to the file just read, so they are dropped along with it.
    m_heldSectors = 0;
}

std::optional<std::int64_t> VolumeDiscReader::modifiedTime()
{
    if (!m_open)
        fail(EBADF, "no open file", "");
    return m_open->modified;
}

std::string VolumeDiscReader::discIdentity()
{
    // Only a volume this reader has read: a disc that could not be read is not read again here.
    if (!m_volume)
        return {};
    const DiscVolume& disc = *m_volume;
    // One line, its fields apart: a control character, '%' and '|' as %XX.
    const auto escaped = [](const std::string& text) {
        static constexpr char Hex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // For example, a line feed becomes %0A, '%' becomes %25 and '|' becomes %7C, so the
            // '|' separators between fields stay unambiguous.
            if (byte < 0x20 || byte == 0x7f || c == '%' || c == '|')
                out += {'%', Hex[byte >> 4], Hex[byte & 15]};
            else
                out += c;
        }
        return out;
    };
    return escaped(disc.volumeId) + "|" + escaped(disc.created) + "|" +
           std::to_string(disc.sectors);
}

const std::vector<DiscExtent>& VolumeDiscReader::openExtents() const
{
    if (!m_open)
        fail(EBADF, "no open file", "");
    return m_open->extents;
}

}  // namespace velloran
