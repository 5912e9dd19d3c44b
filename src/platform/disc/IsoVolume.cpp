#include "platform/disc/IsoVolume.h"

#include "platform/PlatformError.h"
#include "platform/disc/DiscNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/types.h>

// libisofs.h uses the fixed-width types without including their header.
#include <libisofs/libisofs.h>

namespace velloran {
namespace {

// libisofs keeps its messages and character sets globally.
std::mutex& isofsLock()
{
    static std::mutex lock;
    return lock;
}

void startIsofs()
{
    static const int started = [] {
        const int result = iso_init();
        if (result < 0)
            return result;
        // Names reach us as UTF-8 whatever the process's locale; nothing is printed.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                const_cast<char*>("velloran"));
        return result;
    }();
    if (started < 0)
        throw PlatformError(ENOMEM, "libisofs could not start");
}

int openSource(IsoDataSource* /*source*/) { return ISO_SUCCESS; }

// libisofs reads the sector after a directory's last one whenever that one is not full, and
// uses nothing of it; were it bad, the directory would fail for another's sector. So a failed
// read just past the directory being listed is answered with zeros.
struct IsoReader {
    SectorCache* cache = nullptr;
    bool listing = false;            // a directory is being read by the first walk
    std::int64_t listingStart = -1;  // its first sector, once libisofs asked for it
    std::int64_t listingSectors = 0;
    std::set<std::int64_t> overruns;  // the sector after each directory, for the second walk
};

int readBlock(IsoDataSource* source, uint32_t lba, uint8_t* buffer)
{
    auto& reader = *static_cast<IsoReader*>(source->data);
    bool overrun = false;
    if (reader.listing) {
        if (reader.listingStart < 0) {
            reader.listingStart = lba;
            reader.overruns.insert(reader.listingStart + reader.listingSectors);
        } else {
            overrun = lba == reader.listingStart + reader.listingSectors;
        }
    } else {
        overrun = reader.overruns.count(lba) != 0;
    }
    if (reader.cache->read(lba, buffer) == 0)
        return ISO_SUCCESS;
    if (overrun) {
        std::memset(buffer, 0, DiscSectorSize);
        return ISO_SUCCESS;
    }
    // MISHAP, not FAILURE: libisofs then gives up the one directory, not the whole tree.
    return ISO_DATA_SOURCE_MISHAP;
}

void freeSource(IsoDataSource* /*source*/) {}

struct ReadOptsFree {
    void operator()(IsoReadOpts* opts) const { iso_read_opts_free(opts); }
};
struct ImageUnref {
    void operator()(IsoImage* image) const { iso_image_unref(image); }
};
struct FeaturesFree {
    void operator()(IsoReadImageFeatures* features) const
    {
        iso_read_image_features_destroy(features);
    }
};
struct FilesystemUnref {
    void operator()(IsoImageFilesystem* fs) const { iso_filesystem_unref(fs); }
};
struct SourceUnref {
    void operator()(IsoFileSource* source) const { iso_file_source_unref(source); }
};
using SourcePtr = std::unique_ptr<IsoFileSource, SourceUnref>;

std::int64_t sectorsFor(std::int64_t bytes)
{
    return (bytes + DiscSectorSize - 1) / DiscSectorSize;
}

std::string sourceName(IsoFileSource* source)
{
    char* name = iso_file_source_get_name(source);
    if (name == nullptr)
        return {};
    std::string result(name);
    std::free(name);
    return result;
}

// The tree is walked twice: libisofs's image import knows each file's extents, its file
// source each directory's sectors and whether it could be read. Both see the same names.
class IsoWalk {
public:
    IsoWalk(SectorCache& cache, IsoReader& reader, DiscVolume& volume)
        : m_cache(cache), m_reader(reader), m_volume(volume)
    {}

    void listFolder(IsoFileSource* dirSource, DiscEntry& folder, int depth)
    {
        struct stat info {};
        iso_file_source_lstat(dirSource, &info);
        m_cache.takeAsked();
        m_reader.listing = true;
        m_reader.listingStart = -1;
        m_reader.listingSectors = sectorsFor(info.st_size);
        const int opened = iso_file_source_open(dirSource);
        m_reader.listing = false;
        std::vector<DiscExtent> asked;
        const std::int64_t overrun = m_reader.listingStart + m_reader.listingSectors;
        for (const DiscExtent& run : m_cache.takeAsked())
            for (std::int64_t sector = run.firstSector; sector < run.firstSector + run.sectors;
                 ++sector)
                if (sector != overrun)
                    appendRun(asked, sector, 1);
        if (!asked.empty()) {
            // The first sector libisofs reads of a directory is its start; the rest of its
            // length is the directory's too, read or not.
            DiscExtent whole{asked.front().firstSector, sectorsFor(info.st_size)};
            folder.extents.push_back(whole);
            for (const DiscExtent& run : asked) {
                if (run.firstSector >= whole.firstSector &&
                    run.firstSector + run.sectors <= whole.firstSector + whole.sectors)
                    continue;
                appendRun(folder.extents, run.firstSector, run.sectors);
            }
        }
        if (opened < 0) {
            const int error = m_cache.failureAmong(asked);
            folder.listingFailure = error != 0 ? error : EIO;
            return;
        }
        const std::int64_t start = folder.extents.empty() ? -1 : folder.extents.front().firstSector;
        if (depth > MaxDepth || (start >= 0 && !m_openFolders.insert(start).second)) {
            // A Rock Ridge child link back up the tree.
            iso_file_source_close(dirSource);
            folder.listingFailure = ELOOP;
            return;
        }
        IsoFileSource* rawChild = nullptr;
        while (iso_file_source_readdir(dirSource, &rawChild) == 1) {
            SourcePtr child(rawChild);
            addEntry(child.get(), folder, depth);
        }
        // libisofs hands a directory's entries out last first.
        std::reverse(folder.children.begin(), folder.children.end());
        iso_file_source_close(dirSource);
        if (start >= 0)
            m_openFolders.erase(start);
    }

    static constexpr int MaxDepth = 1000;

    // Gives each file of `folder` its extents from the imported tree; a file the import does
    // not place is left out, as it could not be read.
    void attachExtents(IsoImage* image, DiscEntry& folder, IsoDir* imported)
    {
        const std::unordered_map<std::string_view, IsoNode*> nodes = nodesOf(imported);
        std::erase_if(folder.children, [&](DiscEntry& entry) {
            const auto found = nodes.find(entry.name);
            IsoNode* node = found == nodes.end() ? nullptr : found->second;
            if (entry.folder) {
                if (entry.listingFailure == 0)
                    attachExtents(image, entry,
                                  node != nullptr && iso_node_get_type(node) == LIBISO_DIR
                                      ? reinterpret_cast<IsoDir*>(node)
                                      : nullptr);
                return false;
            }
            if (fileExtents(image, node, entry))
                return false;
            ++m_volume.badNames;
            return true;
        });
    }

private:
    // The imported folder's nodes by name, in one pass: a look-up by name walks libisofs's list
    // of a folder's children, which costs a folder of many files the square of its size.
    static std::unordered_map<std::string_view, IsoNode*> nodesOf(IsoDir* folder)
    {
        std::unordered_map<std::string_view, IsoNode*> nodes;
        IsoDirIter* children = nullptr;
        if (folder == nullptr || iso_dir_get_children(folder, &children) < 0)
            return nodes;
        IsoNode* node = nullptr;
        while (iso_dir_iter_next(children, &node) == 1)
            nodes.emplace(iso_node_get_name(node), node);
        iso_dir_iter_free(children);
        return nodes;
    }

    void addEntry(IsoFileSource* source, DiscEntry& folder, int depth)
    {
        struct stat info {};
        if (iso_file_source_lstat(source, &info) < 0)
            return;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isFolder && !S_ISREG(info.st_mode))
            return;
        std::string name = sourceName(source);
        if (!isSafeDiscName(name)) {
            ++m_volume.badNames;
            return;
        }
        DiscEntry entry;
        entry.name = std::move(name);
        entry.folder = isFolder;
        entry.modified = static_cast<std::int64_t>(info.st_mtime);
        if (isFolder)
            listFolder(source, entry, depth + 1);
        else
            entry.size = static_cast<std::int64_t>(info.st_size);
        folder.children.push_back(std::move(entry));
    }

    static bool fileExtents(IsoImage* image, IsoNode* node, DiscEntry& entry)
    {
        if (node == nullptr)
            return false;
        if (iso_node_get_type(node) == LIBISO_BOOT) {
            IsoBoot* catalogue = nullptr;
            uint32_t lba = 0;
            char* content = nullptr;
            off_t size = 0;
            const int found = iso_image_get_bootcat(image, &catalogue, &lba, &content, &size);
            std::free(content);
            if (found != 1)
                return false;
            appendRun(entry.extents, lba, sectorsFor(entry.size));
            return true;
        }
        if (iso_node_get_type(node) != LIBISO_FILE)
            return false;
        // A zisofs file's records give its compressed length, libisofs its content's: its
        // sectors do not hold the file as it reads.
        if (static_cast<std::int64_t>(iso_file_get_size(reinterpret_cast<IsoFile*>(node))) !=
            entry.size)
            return false;
        int count = 0;
        struct iso_file_section* sections = nullptr;
        if (iso_file_get_old_image_sections(reinterpret_cast<IsoFile*>(node), &count, &sections,
                                            0) != 1)
            return entry.size == 0;
        for (int i = 0; i < count; ++i)
            if (sections[i].size > 0)
                entry.extents.push_back({sections[i].block, sectorsFor(sections[i].size)});
        std::free(sections);
        return true;
    }

    SectorCache& m_cache;
    IsoReader& m_reader;
    DiscVolume& m_volume;
    std::set<std::int64_t> m_openFolders;
};

std::string trimmedRight(std::string text)
{
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// The primary descriptor's creation time: its sixteen digits and the zone, as +hhmm.
std::string descriptorTime(SectorCache& cache, std::int64_t sessionStart)
{
    unsigned char descriptor[DiscSectorSize];
    if (cache.read(sessionStart + 16, descriptor) != 0 || descriptor[0] != 1 ||
        std::memcmp(descriptor + 1, "CD001", 5) != 0)
        return {};
    const unsigned char* time = descriptor + 813;
    std::string digits(reinterpret_cast<const char*>(time), 16);
    if (digits.find_first_not_of("0123456789") != std::string::npos ||
        digits == std::string(16, '0'))
        return {};
    return digits + zoneText(static_cast<signed char>(time[16]) * 15);
}

}  // namespace

std::optional<DiscVolume> readIsoVolume(SectorCache& cache, std::int64_t sessionStart)
{
    if (sessionStart < 0 || sessionStart > UINT32_MAX)
        return std::nullopt;
    const std::lock_guard lock(isofsLock());
    startIsofs();

    IsoReader reader;
    reader.cache = &cache;
    IsoDataSource source{};
    source.version = 0;
    source.refcount = 1;
    source.open = openSource;
    source.close = openSource;
    source.read_block = readBlock;
    source.free_data = freeSource;
    source.data = &reader;

    IsoReadOpts* rawOpts = nullptr;
    if (iso_read_opts_new(&rawOpts, 0) < 0)
        throw PlatformError(ENOMEM, "libisofs options");
    const std::unique_ptr<IsoReadOpts, ReadOptsFree> opts(rawOpts);
    iso_read_opts_set_start_block(opts.get(), static_cast<uint32_t>(sessionStart));
    iso_read_opts_set_input_charset(opts.get(), "UTF-8");
    // Nothing beyond the names and the tree: no ISO 9660:1999 tree, no checksums, no xattrs.
    iso_read_opts_set_no_iso1999(opts.get(), 1);
    iso_read_opts_set_no_md5(opts.get(), 1);
    iso_read_opts_set_no_aaip(opts.get(), 1);

    // First walk: the tree, each directory's sectors and which could not be read.
    cache.takeAsked();
    IsoImageFilesystem* rawFs = nullptr;
    if (iso_image_filesystem_new(&source, opts.get(), 0x1fffff, &rawFs) < 0)
        return std::nullopt;
    const std::unique_ptr<IsoImageFilesystem, FilesystemUnref> fs(rawFs);
    DiscVolume volume;
    volume.fileSystem = "iso9660";
    const char* volumeId = iso_image_fs_get_volume_id(fs.get());
    volume.volumeId = volumeId != nullptr ? volumeId : "";
    volume.label = trimmedRight(volume.volumeId);
    IsoFileSource* rawRoot = nullptr;
    if (fs->get_root(fs.get(), &rawRoot) < 0)
        return std::nullopt;
    const SourcePtr root(rawRoot);
    volume.structures = cache.takeAsked();
    volume.created = descriptorTime(cache, sessionStart);
    volume.root.folder = true;
    IsoWalk walk(cache, reader, volume);
    walk.listFolder(root.get(), volume.root, 0);

    // Second walk: libisofs's import, which knows where each file's data lies.
    IsoImage* rawImage = nullptr;
    if (iso_image_new("velloran", &rawImage) < 0)
        throw PlatformError(ENOMEM, "libisofs image");
    const std::unique_ptr<IsoImage, ImageUnref> image(rawImage);
    IsoReadImageFeatures* rawFeatures = nullptr;
    if (iso_image_import(image.get(), &source, opts.get(), &rawFeatures) < 0)
        return std::nullopt;
    const std::unique_ptr<IsoReadImageFeatures, FeaturesFree> features(rawFeatures);
    volume.sectors = iso_read_image_features_get_size(features.get());
    walk.attachExtents(image.get(), volume.root, iso_image_get_root(image.get()));
    return volume;
}

}  // namespace velloran
