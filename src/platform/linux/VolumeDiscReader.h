#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileServices.h"
#include "platform/disc/DiscVolume.h"
#include "platform/linux/AlignedBuffer.h"

namespace velloran {

// A disc with the first sector of its newest session, as a reader of its sectors opens it.
struct DiscMedium {
    std::unique_ptr<SectorSource> source;
    std::int64_t sessionStart = 0;
};

// The disc reader of a disc read sector by sector rather than through a mounted file system: the
// tree is the volume's own, parsed from the disc when the reader is first used (on the run's
// thread), and a file's bytes are read from the sectors of its extents, whole sectors at a time.
// Paths are drive-letter paths of the drive `root` ("D:\"). As on a mounted disc, a name with a
// backslash fails alone (EILSEQ) and a folder whose directory cannot be read cannot be listed.
// Each sector of a file is read from the disc once per pass over it, blocks smaller than a
// sector included.
// Used by one thread at a time.
class VolumeDiscReader final : public DiscReader {
public:
    using Open = std::function<DiscMedium()>;
    using Parse =
        std::function<std::shared_ptr<const DiscVolume>(SectorSource&, std::int64_t sessionStart)>;

    VolumeDiscReader(std::string root, Open open, Parse parse);
    VolumeDiscReader(const VolumeDiscReader&) = delete;
    VolumeDiscReader& operator=(const VolumeDiscReader&) = delete;

    FolderListing listFolder(const std::string& folder) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::optional<std::int64_t> modifiedTime() override;
    // "ID|CREATED|SECTORS" of the volume; a control character, '%' and '|' in them as %XX.
    std::string discIdentity() override;

    // The volume, read now if it was not yet. Throws as listFolder() does when it cannot be.
    const DiscVolume& volume();
    // Where the open file's data lies on the disc; throws when no file is open.
    const std::vector<DiscExtent>& openExtents() const;

private:
    const DiscEntry& entryAt(const std::string& path);
    // The child `name` of `folder`, or null.
    const DiscEntry* childOf(const DiscEntry& folder, std::string_view name);

    std::string m_root;
    Open m_openMedium;
    Parse m_parse;
    DiscMedium m_medium;
    std::shared_ptr<const DiscVolume> m_volume;
    // The children of each folder looked into, by name, made at its first look: every file of
    // a folder of 100,000 photos is looked up by name, twice.
    std::unordered_map<const DiscEntry*, std::unordered_map<std::string_view, const DiscEntry*>>
        m_children;
    const DiscEntry* m_open = nullptr;
    // Sectors read for a block that is not whole sectors, or whose bytes are dropped.
    AlignedBuffer m_scratch;
    // The sectors in m_scratch, read for the open file's last block that was not whole sectors:
    // its next blocks within them are served from there, so that a block smaller than a sector
    // does not read the sector again. Forgotten when the file is closed.
    std::int64_t m_heldFirst = 0;
    std::int64_t m_heldSectors = 0;
};

}  // namespace velloran
