#include "platform/disc/UdfVolume.h"

#include "platform/disc/DiscNames.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <udfread/blockinput.h>
#include <udfread/udfread.h>

namespace velloran {
namespace {

struct Input {
    udfread_block_input input{};  // first, so libudfread's pointer is this object's
    SectorCache* cache = nullptr;
};

int readBlocks(udfread_block_input* input, uint32_t lba, void* buffer, uint32_t count,
               int /*flags*/)
{
    auto* self = reinterpret_cast<Input*>(input);
    auto* into = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        if (self->cache->read(std::int64_t{lba} + i, into + std::int64_t{i} * DiscSectorSize) != 0)
            return i == 0 ? -1 : static_cast<int>(i);
    return static_cast<int>(count);
}

uint32_t blockCount(udfread_block_input* input)
{
    const std::int64_t sectors = reinterpret_cast<Input*>(input)->cache->sectorCount();
    return sectors > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sectors);
}

struct UdfClose {
    void operator()(udfread* udf) const { udfread_close(udf); }
};
struct DirClose {
    void operator()(UDFDIR* dir) const { udfread_closedir(dir); }
};
struct FileClose {
    void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
using DirPtr = std::unique_ptr<UDFDIR, DirClose>;

unsigned little16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8U); }

std::uint32_t little32(const unsigned char* bytes)
{
    return little16(bytes) | (std::uint32_t{little16(bytes + 2)} << 16U);
}

void appendUtf8(std::string& text, unsigned code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6U));
        text += static_cast<char>(0x80 | (code & 0x3FU));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12U));
        text += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        text += static_cast<char>(0x80 | (code & 0x3FU));
    }
}

// A descriptor's dstring: compression 8 (one byte a character) or 16 (UCS-2, big-endian), its
// used length in the last byte.
std::string dstring(const unsigned char* field, std::size_t size)
{
    const std::size_t used = field[size - 1];
    if (used < 1 || used > size - 1)
        return {};
    std::string text;
    if (field[0] == 8) {
        for (std::size_t i = 1; i < used; ++i)
            appendUtf8(text, field[i]);
    } else if (field[0] == 16) {
        for (std::size_t i = 1; i + 1 < used; i += 2)
            appendUtf8(text, (field[i] << 8U) | field[i + 1]);
    }
    return text;
}

// libudfread gives neither the logical volume's identifier nor the recording time: both come
// from the main volume descriptor sequence the anchor at sector 256 points to.
void readIdentity(SectorCache& cache, DiscVolume& volume)
{
    unsigned char sector[DiscSectorSize];
    if (cache.read(256, sector) != 0 || little16(sector) != 2)
        return;
    const std::uint32_t length = little32(sector + 16);
    const std::uint32_t location = little32(sector + 20);
    for (std::int64_t lba = location; lba < std::int64_t{location} + length / DiscSectorSize;
         ++lba) {
        if (cache.read(lba, sector) != 0)
            return;
        const unsigned tag = little16(sector);
        if (tag == 1 && volume.created.empty()) {
            const unsigned char* time = sector + 376;
            const unsigned typeAndZone = little16(time);
            char digits[20];
            std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u%02u",
                          little16(time + 2) % 10000U, time[4] % 100U, time[5] % 100U,
                          time[6] % 100U, time[7] % 100U, time[8] % 100U, time[9] % 100U);
            volume.created = digits;
            int zone = static_cast<int>(typeAndZone & 0xFFFU);
            if (zone >= 0x800)
                zone -= 0x1000;
            if ((typeAndZone >> 12U) == 1 && zone != -2047)
                volume.created += zoneText(zone);
        } else if (tag == 6 && volume.volumeId.empty()) {
            volume.volumeId = dstring(sector + 84, 128);
        } else if (tag == 8) {
            return;
        }
    }
}

// A descriptor's timestamp as seconds since 1970 in UTC; nothing when it holds no date.
std::optional<std::int64_t> descriptorSeconds(const unsigned char* time)
{
    using namespace std::chrono;
    const year_month_day date{year{static_cast<int>(little16(time + 2))}, month{time[4]},
                              day{time[5]}};
    if (!date.ok() || time[6] > 23 || time[7] > 59 || time[8] > 60)
        return std::nullopt;
    std::int64_t seconds = sys_days(date).time_since_epoch().count() * std::int64_t{86400} +
                           std::int64_t{time[6]} * 3600 + std::int64_t{time[7]} * 60 + time[8];
    const unsigned typeAndZone = little16(time);
    int zone = static_cast<int>(typeAndZone & 0xFFFU);
    if (zone >= 0x800)
        zone -= 0x1000;
    if ((typeAndZone >> 12U) == 1 && zone >= -1440 && zone <= 1440)
        seconds -= std::int64_t{zone} * 60;
    return seconds;
}

std::int64_t volumeSectors(SectorCache& cache)
{
    // A bridge disc's ISO 9660 descriptor gives the volume's size; else the whole medium.
    unsigned char sector[DiscSectorSize];
    if (cache.read(16, sector) == 0 && sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0)
        return little32(sector + 80);
    return cache.sectorCount();
}

// Whether the volume recognition sequence names a UDF volume; libudfread would say the same on
// stderr for every ISO 9660 disc.
bool hasUdfDescriptor(SectorCache& cache)
{
    unsigned char sector[DiscSectorSize];
    for (std::int64_t lba = 16; lba < 256; ++lba) {
        if (cache.read(lba, sector) != 0)
            return true;  // let libudfread decide, and fail on the same sector
        const std::string_view id(reinterpret_cast<const char*>(sector) + 1, 5);
        if (id == "NSR02" || id == "NSR03")
            return true;
        if (id == "TEA01" || (id != "CD001" && id != "BEA01" && id != "BOOT2" && id != "CDW02"))
            return false;
    }
    return false;
}

class UdfWalk {
public:
    UdfWalk(SectorCache& cache, DiscVolume& volume) : m_cache(cache), m_volume(volume) {}

    // The folder's entries from an open directory; each subfolder read when it is reached, so a
    // bad sector fails only the folder it belongs to.
    void listFolder(UDFDIR* dir, DiscEntry& folder, int depth)
    {
        udfread_dirent entry{};
        while (udfread_readdir(dir, &entry) != nullptr) {
            const std::string name = entry.d_name != nullptr ? entry.d_name : "";
            if (entry.d_type == UDF_DT_DIR && name == "..")
                continue;
            if (entry.d_type != UDF_DT_DIR && entry.d_type != UDF_DT_REG)
                continue;
            // libudfread writes a NUL in a name as C0 80, which is no UTF-8.
            if (!isSafeDiscName(name) || name.find("\xC0\x80") != std::string::npos) {
                ++m_volume.badNames;
                continue;
            }
            DiscEntry child;
            child.name = name;
            child.folder = entry.d_type == UDF_DT_DIR;
            if (child.folder) {
                m_cache.takeAsked();
                const DirPtr sub(udfread_opendir_at(dir, name.c_str()));
                const std::vector<DiscExtent> asked = m_cache.takeAsked();
                child.extents = asked;
                if (sub)
                    child.modified = entryFacts(asked).modified;
                if (!sub)
                    child.listingFailure =
                        m_cache.failureAmong(asked) != 0 ? m_cache.failureAmong(asked) : EIO;
                else if (depth >= MaxDepth)
                    child.listingFailure = ELOOP;
                else
                    listFolder(sub.get(), child, depth + 1);
            } else if (const int error = addFile(dir, child); error != 0) {
                if (child.name.empty())
                    continue;
                // A file whose entry cannot be read: the folder is not wholly known.
                if (error > 0)
                    folder.listingFailure = error;
                continue;
            }
            folder.children.push_back(std::move(child));
        }
    }

private:
    static constexpr int MaxDepth = 1000;

    struct EntryFacts {
        bool regular = true;
        std::optional<std::int64_t> modified;
    };

    // What libudfread keeps to itself, from the file entry it has just read (the first sector it
    // asked for): whether the entry is a link, a device, a pipe or a socket, which it lists as
    // files, and when the entry was last modified.
    EntryFacts entryFacts(const std::vector<DiscExtent>& asked)
    {
        EntryFacts facts;
        unsigned char entry[DiscSectorSize];
        if (asked.empty() || m_cache.read(asked.front().firstSector, entry) != 0)
            return facts;
        m_cache.takeAsked();
        const unsigned tag = little16(entry);
        if (tag != 261 && tag != 266)  // file entry, extended file entry
            return facts;
        const unsigned char fileType = entry[27];
        facts.regular = fileType == 0 || fileType == 5;  // unspecified, regular file
        facts.modified = descriptorSeconds(entry + (tag == 261 ? 84 : 92));
        return facts;
    }

    // 0 when the file is listed; its entry's errno when that could not be read; -1 when it is
    // left out: no regular file (its name then cleared), or data that cannot be placed.
    int addFile(UDFDIR* dir, DiscEntry& file)
    {
        m_cache.takeAsked();
        const std::unique_ptr<UDFFILE, FileClose> opened(
            udfread_file_openat(dir, file.name.c_str()));
        const std::vector<DiscExtent> asked = m_cache.takeAsked();
        if (!opened) {
            // Its file entry cannot be read: neither its size nor its place is known.
            if (const int error = m_cache.failureAmong(asked); error != 0)
                return error;
            ++m_volume.badNames;
            return -1;
        }
        const EntryFacts facts = entryFacts(asked);
        if (!facts.regular) {
            file.name.clear();
            return -1;
        }
        file.modified = facts.modified;
        file.size = udfread_file_size(opened.get());
        if (file.size < 0) {
            ++m_volume.badNames;
            return -1;
        }
        const std::int64_t blocks = (file.size + DiscSectorSize - 1) / DiscSectorSize;
        for (std::int64_t block = 0; block < blocks; ++block) {
            const uint32_t lba = udfread_file_lba(opened.get(), static_cast<uint32_t>(block));
            if (lba == 0) {
                // Data held in the file entry itself, or not recorded: nowhere to read it.
                ++m_volume.badNames;
                return -1;
            }
            appendRun(file.extents, lba, 1);
        }
        return 0;
    }

    SectorCache& m_cache;
    DiscVolume& m_volume;
};

}  // namespace

std::optional<DiscVolume> readUdfVolume(SectorCache& cache)
{
    if (!hasUdfDescriptor(cache))
        return std::nullopt;
    Input input;
    input.input.read = readBlocks;
    input.input.size = blockCount;
    input.cache = &cache;
    const std::unique_ptr<udfread, UdfClose> udf(udfread_init());
    if (!udf)
        return std::nullopt;
    cache.takeAsked();
    if (udfread_open_input(udf.get(), &input.input) < 0)
        return std::nullopt;
    DiscVolume volume;
    volume.fileSystem = "udf";
    volume.structures = cache.takeAsked();
    const DirPtr root(udfread_opendir(udf.get(), "/"));
    if (!root)
        return std::nullopt;
    readIdentity(cache, volume);
    if (volume.volumeId.empty() && udfread_get_volume_id(udf.get()) != nullptr)
        volume.volumeId = udfread_get_volume_id(udf.get());
    volume.label = volume.volumeId;
    volume.label.erase(volume.label.find_last_not_of(' ') + 1);
    volume.sectors = volumeSectors(cache);
    volume.root.folder = true;
    // One walk, each file entry read once: a disc's hundred thousand of them are not kept.
    cache.keepAll(false);
    UdfWalk walk(cache, volume);
    walk.listFolder(root.get(), volume.root, 0);
    cache.takeAsked();
    cache.keepAll(true);
    return volume;
}

}  // namespace velloran
