#include "check/RescueCopy.h"

#include <algorithm>
#include <string_view>

#include "check/ChecksumList.h"

#include "model/RangeMap.h"
#include "model/TextHelpers.h"
#include "platform/FolderInUse.h"
#include "platform/PlatformError.h"

namespace velloran {

namespace {
// Every listed path begins with the three-character disc root.
std::string relativePath(const std::string& listedPath)
{
    return listedPath.size() > 3 ? listedPath.substr(3) : std::string();
}

// An earlier list larger than this is not ours: it is replaced, not read.
constexpr std::size_t MaxRescueListBytes = std::size_t{64} << 20;

// A map larger than this is not ours: a file of 4 GiB whose every other sector failed has one of
// about 70 MB.
constexpr std::size_t MaxMapBytes = std::size_t{256} << 20;

// The first line of every map the program writes: only such a map is ever taken for an earlier
// pass's, written to or removed.
constexpr std::string_view MapHeading =
    "Map of a partial copy, written by Velloran: its offsets count from the file's start";

// The comment of a map that tells when its file was modified; "" where that was not known.
std::string modifiedComment(std::optional<std::int64_t> modified)
{
    return modified ? "Modified: " + std::to_string(*modified) + " (seconds since 1970, UTC)" : "";
}

// The same comment of a map the program wrote; "" where it has none. Comments come first, one a
// line, and none holds a line break: a name from the disc cannot make one.
std::string modifiedCommentOf(std::string_view map)
{
    constexpr std::string_view Start = "\n# Modified: ";
    const std::size_t at = map.find(Start);
    if (at == std::string_view::npos)
        return {};
    const std::size_t end = map.find('\n', at + 1);
    return std::string(map.substr(at + 3, end == std::string_view::npos ? end : end - at - 3));
}

// The name of the map of `filePath`'s partial copy, which no entry of its folder on the disc
// (`siblings`) takes.
std::string mapNameOf(const std::string& filePath, const FoldedNames& siblings)
{
    return freeOwnFileNameAmong(fileNameOf(filePath) + std::string(PartialMapSuffix), siblings);
}

// Whether `map` covers exactly a file of `size` bytes.
bool mapsFileOf(const RangeMap& map, std::int64_t size)
{
    return !map.ranges.empty() && map.ranges.front().pos == 0 &&
           map.ranges.back().pos + map.ranges.back().size == size;
}

// As the checksum list names a copy: "/" separates, as the GNU tools expect. A name from the disc
// never holds either separator.
std::string listedName(std::string relative)
{
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

// The copy an earlier list's row names, as a path inside the rescue folder; nothing for a name
// that is not one of ours (empty steps, ".", "..", a backslash).
std::optional<std::string> pathInside(const std::string& listed)
{
    std::string path;
    std::size_t start = 0;
    while (start <= listed.size()) {
        const std::size_t end = std::min(listed.find('/', start), listed.size());
        const std::string_view step = std::string_view(listed).substr(start, end - start);
        if (step.empty() || step == "." || step == ".." ||
            step.find('\\') != std::string_view::npos)
            return std::nullopt;
        path.append(step);
        if (end < listed.size())
            path += '\\';
        start = end + 1;
    }
    return path;
}

}  // namespace

RescueCopy::RescueCopy(const Settings& settings, RescueTarget& files, const DigestMaker* digests)
    : m_settings(settings), m_files(files), m_digests(digests)
{}

bool RescueCopy::active() const
{
    // Without a base folder the mirrored paths would land elsewhere: no rescue then.
    return m_settings.rescueMode && !m_settings.rescueFolder.get().empty() && !m_refusal;
}

void RescueCopy::beginRun(const std::string& discLabel)
{
    // What belongs to a folder is forgotten as it is opened.
    m_refusal.reset();
    m_refusalReason.clear();
    m_begun = false;
    m_mayWriteAtTop.clear();
    m_listedPaths.clear();
    m_rootNames.clear();
    m_listing = {};
    m_discLabel = discLabel;
    if (!active())
        return;
    try {
        ensureOpen();
    } catch (const PlatformError&) {
        // Remembered: each rescue step of the run fails with it.
    }
}

void RescueCopy::refuse(std::string text, std::string reason)
{
    if (m_refusal)
        return;
    m_refusal = std::move(text);
    m_refusalReason = std::move(reason);
}

void RescueCopy::readEarlierRecord(const std::string& discLabel)
{
    for (int n = 0; n < MaxOwnNameTries && !m_earlier; ++n) {
        const std::string name = ownFileName(RescueRecordBase, n);
        try {
            if (const std::optional<std::string> text =
                    m_files.readFile(m_opened->folder + name, MaxRescueRecordBytes)) {
                // A copy of the disc's may have that name: only a record is taken for ours.
                m_earlier = parseRescueRecord(*text);
                if (m_earlier)
                    m_recordName = name;
            }
        } catch (const PlatformError&) {
            // Not ours to read: the folder is treated as one the runs have not used.
        }
    }
    if (m_earlier && m_earlier->label != discLabel)
        refuseOtherDisc();
}

void RescueCopy::refuseOtherDisc()
{
    refuse("退避先フォルダには別のディスク (" + m_earlier->label +
               ") の退避があるため、退避しませんでした",
           "the folder holds the rescue of another disc (" + m_earlier->label + ")");
}

void RescueCopy::beginCopies(const std::vector<ListedFile>& files, const DiscListing& listing,
                             const std::vector<std::string>& rootNames)
{
    m_listing = listing;
    m_rootNames = rootNames;
    FoldedNames rootSiblings;
    for (const std::string& name : rootNames)
        rootSiblings.add(name);
    m_mayWriteAtTop.clear();
    m_listedPaths.clear();
    for (const ListedFile& file : files) {
        const std::string relative = relativePath(*file.path);
        m_listedPaths.push_back(listedName(relative));
        if (!relative.empty() && relative.find('\\') == std::string::npos) {
            m_mayWriteAtTop.push_back(relative);
            m_mayWriteAtTop.push_back(mapNameOf(*file.path, rootSiblings));
        }
    }
    std::sort(m_listedPaths.begin(), m_listedPaths.end());
    m_begun = true;
    if (active() && m_opened && m_opened->failure == 0)
        prepareFolder();
}

void RescueCopy::prepareFolder()
{
    if (m_earlier && !sameDisc(*m_earlier, m_discLabel, m_listing)) {
        refuseOtherDisc();
        return;
    }
    const std::string& folder = m_opened->folder;
    if (m_recordName.empty())
        m_recordName = freeOwnFileName(RescueRecordBase, m_rootNames);
    const std::string listName =
        m_digests != nullptr ? freeOwnFileName(RescueChecksumListBase, m_rootNames) : "";

    // The record first: from the first copy on, every name the run writes at the top is one the
    // next run finds in it.
    RescueRecord record{m_discLabel, m_mayWriteAtTop, m_listing};
    if (m_earlier)
        record.names.insert(record.names.end(), m_earlier->names.begin(), m_earlier->names.end());
    if (!listName.empty())
        record.names.push_back(listName);
    record.names.push_back(m_recordName);
    std::sort(record.names.begin(), record.names.end());
    record.names.erase(std::unique(record.names.begin(), record.names.end()), record.names.end());
    try {
        m_files.writeFile(folder + m_recordName, formatRescueRecord(record));
    } catch (const PlatformError& error) {
        // Copies without it would leave a folder no later run is let into.
        refuse("退避先フォルダの記録を書き込めません (" + std::to_string(error.code()) +
                   ")。退避しませんでした",
               "the folder's record cannot be written (" + std::to_string(error.code()) + ")");
        return;
    }
    if (listName.empty())
        return;

    // Then the list, without the rows of the copies this run may replace: each comes back with
    // its copy, and those not copied again come back at the run's end.
    m_earlierRows.clear();
    std::optional<std::string> earlier;
    try {
        earlier = m_files.readFile(folder + listName, MaxRescueListBytes);
    } catch (const PlatformError&) {
        // Too large or unreadable: not ours, replaced.
    }
    if (earlier) {
        for (ChecksumEntry& entry : parseChecksumList(*earlier).entries) {
            const std::optional<std::string> inside = pathInside(entry.name);
            if (entry.kind == DigestKind::Sha256 && inside && isFileInside(*inside))
                m_earlierRows.emplace(std::move(entry.name), std::move(entry.expected));
        }
    }
    std::string text;
    for (const auto& [path, hex] : m_earlierRows)
        if (!std::binary_search(m_listedPaths.begin(), m_listedPaths.end(), path))
            text += gnuChecksumLine(hex, path);
    try {
        if (!text.empty())
            m_files.writeFile(folder + listName, text);
        else if (m_files.entryAt(folder + listName))
            m_files.removeFile(folder + listName);
        m_listName = listName;
    } catch (const PlatformError&) {
        // Left as it was: the run's end writes it again, and says so if it cannot.
    }
}

void RescueCopy::listCopy(const std::string& relative, const std::string& hex)
{
    const std::string name = listedName(relative);
    m_copied[name] = hex;
    if (m_listName.empty())
        return;
    try {
        m_files.appendFile(m_opened->folder + m_listName, gnuChecksumLine(hex, name));
    } catch (const PlatformError&) {
        // The row comes with the list written at the run's end.
    }
}

void RescueCopy::endRun() noexcept
{
    if (!m_opened)
        return;
    const bool wasOpen = m_opened->failure == 0;
    m_opened.reset();
    if (!wasOpen)
        return;
    try {
        m_files.closeRescueFolder();
    } catch (...) {
        // The run is over, whatever ended it; a handle that will not close is no failure of it.
    }
}

const std::string& RescueCopy::ensureOpen()
{
    const std::string folder = m_settings.rescueFolder;
    const FolderIdentity identity = m_settings.rescueIdentity;
    if (!m_opened || m_opened->folder != folder || !(m_opened->identity == identity)) {
        endRun();
        // Each folder has its own record, list and copies.
        m_copied.clear();
        m_topNames.clear();
        m_earlier.reset();
        m_recordName.clear();
        m_listName.clear();
        m_earlierRows.clear();
        m_opened = Opened{folder, identity, 0, false};
        try {
            m_files.openRescueFolder(folder, identity);
        } catch (const FolderInUse& error) {
            m_opened->failure = error.code();
            m_opened->inUse = true;
            refuse("退避先フォルダは別のチェックが使用中のため、退避しませんでした",
                   "another run is rescuing into the folder");
        } catch (const PlatformError& error) {
            m_opened->failure = error.code();
        }
        if (m_opened->failure == 0) {
            readEarlierRecord(m_discLabel);
            if (m_begun && active())
                prepareFolder();
        }
    }
    if (m_opened->failure != 0)
        throw PlatformError(m_opened->failure);
    return m_opened->folder;
}

void RescueCopy::mirrorFolder(const std::string& subfolderPath)
{
    if (!active())
        return;
    const std::string folder = ensureOpen() + relativePath(subfolderPath);
    if (!active())
        return;
    try {
        m_files.createFolder(folder);
    } catch (const PlatformError&) {
        // A later map-mode pass meets the folders of the earlier one where they belong: no
        // failure. The default mode reports each, as it always has.
        if (!m_settings.mapMode ||
            m_files.entryAt(folder.substr(0, folder.size() - 1)) != EntryKind::Folder)
            throw;
    }
}

void RescueCopy::copyCheckedFile(const std::string& filePath, const FoldedNames& siblings)
{
    if (!active())
        return;
    const std::string full = ensureOpen() + relativePath(filePath);
    if (!active())
        return;
    const std::unique_ptr<Digest> digest =
        m_digests != nullptr ? m_digests->make(DigestKind::Sha256) : nullptr;
    m_files.copyFile(filePath, folderOf(full), true, digest.get());
    const std::string relative = relativePath(filePath);
    if (relative.find('\\') == std::string::npos)
        m_topNames.push_back(relative);
    if (digest)
        listCopy(relative, digest->finish());
    // Last: a map that will not go fails the step, not the copy's place in the list.
    removeOwnMap(folderOf(full) + mapNameOf(filePath, siblings));
}

void RescueCopy::MappedCopy::write(std::int64_t offset, const char* data, std::int32_t count)
{
    if (!m_writer)
        return;
    try {
        m_writer->write(offset, data, static_cast<std::size_t>(count));
    } catch (const PlatformError&) {
        m_writer.reset();
        throw;
    }
    if (m_digest && m_inOrder && offset == m_digestAt) {
        m_digest->add(data, static_cast<std::size_t>(count));
        m_digestAt += count;
    } else {
        m_inOrder = false;
    }
}

std::unique_ptr<RescueCopy::MappedCopy>
RescueCopy::startMappedCopy(const std::string& filePath, std::int64_t size,
                            std::optional<std::int64_t> modified, const FoldedNames& siblings)
{
    if (!active())
        return nullptr;
    auto copy = std::make_unique<MappedCopy>();
    copy->m_relative = relativePath(filePath);
    copy->m_path = ensureOpen() + copy->m_relative;
    if (!active())
        return nullptr;
    copy->m_discPath = filePath;
    copy->m_modified = modified;
    const std::string name = fileNameOf(filePath);
    copy->m_mapName = mapNameOf(filePath, siblings);
    const std::string mapPath = folderOf(copy->m_path) + copy->m_mapName;
    const std::optional<EntryKind> earlier = m_files.entryAt(copy->m_path);
    const std::optional<EntryKind> earlierMap = m_files.entryAt(mapPath);
    // What an earlier pass rescued of it is never overwritten with less: its gaps are filled in
    // place, or it is kept as it is.
    if (earlier && earlierMap) {
        const auto kept = [&](const char* why) {
            copy->m_keptWhy = why;
            return std::move(copy);
        };
        if (earlier != EntryKind::File)
            return kept("a link or a folder has the copy's name");
        // Ours, and of this very file: the disc was checked as the run began.
        const std::optional<std::string> text = readOwnMap(mapPath);
        if (!text)
            return kept("the map beside it was not written by Velloran");
        if (modifiedCommentOf(*text) != modifiedComment(modified))
            return kept("the file's modification time changed since the copy was made");
        std::optional<RangeMap> map = parseMapFile(*text);
        if (!map || !mapsFileOf(*map, size))
            return kept("its map does not fit the file");
        copy->m_writer = m_files.reopenCopy(copy->m_path, size);
        copy->m_earlier = std::move(map);
        return copy;
    }
    copy->m_replaces = earlier.has_value();
    copy->m_writer = m_files.startCopy(folderOf(copy->m_path), name, size, true);
    if (m_digests != nullptr)
        copy->m_digest = m_digests->make(DigestKind::Sha256);
    return copy;
}

RescueCopy::MappedOutcome RescueCopy::finishMappedCopy(MappedCopy& copy, const RangeMap& map,
                                                       const Digests& expected)
{
    const auto read = [](const MappedRange& r) { return r.status == RangeStatus::Read; };
    const bool whole = std::all_of(map.ranges.begin(), map.ranges.end(), read);
    if (!copy.m_writer) {
        // Read whole this time, and still not a whole copy: the run must say so.
        return {RescueState::NotCopied, "an earlier partial copy is kept: " + copy.m_keptWhy,
                whole};
    }
    if (copy.m_earlier)
        return finishEarlierCopy(copy, map, whole, expected);
    const bool some = std::any_of(map.ranges.begin(), map.ranges.end(),
                                  [&](const MappedRange& r) { return read(r) && r.size > 0; });
    if (!whole && !some) {
        copy.m_writer.reset();
        return {RescueState::NotCopied, "nothing of it could be read"};
    }
    if (!whole && copy.m_replaces) {
        copy.m_writer.reset();
        return {RescueState::NotCopied, "an earlier copy of that name is kept"};
    }
    const std::string folder = folderOf(copy.m_path);
    if (!whole) {
        // The map first: a copy never stands there without it.
        writeMap(copy, map);
    }
    copy.m_writer->finish();
    copy.m_writer.reset();
    const bool top = copy.m_relative.find('\\') == std::string::npos;
    if (top)
        m_topNames.push_back(copy.m_relative);
    if (!whole) {
        if (top)
            m_topNames.push_back(copy.m_mapName);
        return {RescueState::Partial, copy.m_mapName};
    }
    if (copy.m_digest && copy.m_inOrder)
        listCopy(copy.m_relative, copy.m_digest->finish());
    removeOwnMap(folder + copy.m_mapName);
    return {RescueState::Copied, {}};
}

void RescueCopy::writeMap(const MappedCopy& copy, const RangeMap& map)
{
    std::vector<std::string> comments = {std::string(MapHeading), "File: " + copy.m_discPath,
                                         "Disc: " + m_discLabel};
    if (copy.m_modified)
        comments.push_back(modifiedComment(copy.m_modified));
    m_files.writeFile(folderOf(copy.m_path) + copy.m_mapName, formatMapFile(map, comments));
}

RescueCopy::MappedOutcome RescueCopy::finishEarlierCopy(MappedCopy& copy, const RangeMap& map,
                                                        bool whole, const Digests& expected)
{
    // The bytes first: a map that says less than the copy holds costs a read again, one that
    // says more would lose them.
    copy.m_writer->finish();
    copy.m_writer.reset();
    const std::string mapPath = folderOf(copy.m_path) + copy.m_mapName;
    const bool top = copy.m_relative.find('\\') == std::string::npos;
    if (top)
        m_topNames.push_back(copy.m_relative);
    if (whole) {
        const Digests back = readBack(copy, expected);
        const auto digestOf = [&](DigestKind kind) -> const std::string* {
            const auto found = std::find_if(back.begin(), back.end(),
                                            [&](const auto& d) { return d.first == kind; });
            return found == back.end() ? nullptr : &found->second;
        };
        const bool differs = std::any_of(expected.begin(), expected.end(), [&](const auto& e) {
            const std::string* hex = digestOf(e.first);
            return hex != nullptr && *hex != e.second;
        });
        if (differs) {
            // The earlier map said more than the copy holds: nothing of it is known good now.
            const MappedRange& last = map.ranges.back();
            RangeMap untried;
            untried.ranges.push_back({0, last.pos + last.size, RangeStatus::Untried});
            writeMap(copy, untried);
            if (top)
                m_topNames.push_back(copy.m_mapName);
            MappedOutcome outcome{RescueState::Partial,
                                  "the copy differs from the disc's checksum list; " +
                                      copy.m_mapName + " has all of it read again"};
            outcome.differs = true;
            for (const auto& [kind, hex] : expected)
                if (const std::string* actual = digestOf(kind))
                    outcome.readBack.emplace_back(kind, *actual);
            return outcome;
        }
        if (const std::string* sha256 = digestOf(DigestKind::Sha256))
            listCopy(copy.m_relative, *sha256);
        m_files.removeFile(mapPath);
        return {RescueState::Copied, "completed from an earlier partial copy"};
    }
    writeMap(copy, map);
    if (top)
        m_topNames.push_back(copy.m_mapName);
    return {RescueState::Partial, copy.m_mapName};
}

namespace {
// Feeds one read of a file to several digests.
class DigestsAtOnce : public Digest {
public:
    explicit DigestsAtOnce(std::vector<std::pair<DigestKind, std::unique_ptr<Digest>>>& digests)
        : m_digests(digests)
    {}
    void add(const void* data, std::size_t size) override
    {
        for (const auto& digest : m_digests)
            digest.second->add(data, size);
    }
    std::string finish() override { return {}; }

private:
    std::vector<std::pair<DigestKind, std::unique_ptr<Digest>>>& m_digests;
};
}  // namespace

RescueCopy::Digests RescueCopy::readBack(const MappedCopy& copy, const Digests& expected)
{
    if (m_digests == nullptr)
        return {};
    // Its bytes came from more than one run: read back whole from the rescue folder, once.
    std::vector<std::pair<DigestKind, std::unique_ptr<Digest>>> digests;
    const auto want = [&](DigestKind kind) {
        if (std::none_of(digests.begin(), digests.end(),
                         [&](const auto& d) { return d.first == kind; }))
            digests.emplace_back(kind, m_digests->make(kind));
    };
    want(DigestKind::Sha256);
    for (const auto& [kind, hex] : expected)
        want(kind);
    DigestsAtOnce all(digests);
    try {
        m_files.digestFile(copy.m_path, all);
    } catch (const PlatformError&) {
        return {};  // the copy stands whole all the same; only its row is missing
    }
    Digests out;
    for (const auto& [kind, digest] : digests)
        out.emplace_back(kind, digest->finish());
    return out;
}

std::optional<std::string> RescueCopy::readOwnMap(const std::string& mapPath)
{
    std::optional<std::string> text;
    try {
        text = m_files.readFile(mapPath, MaxMapBytes);
    } catch (const PlatformError&) {
        return std::nullopt;  // not a regular file, too large or unreadable: not ours
    }
    if (!text || !text->starts_with("# ") ||
        !std::string_view(*text).substr(2).starts_with(MapHeading))
        return std::nullopt;
    return text;
}

void RescueCopy::removeOwnMap(const std::string& mapPath)
{
    if (readOwnMap(mapPath))
        m_files.removeFile(mapPath);
}

bool RescueCopy::isFileInside(const std::string& path)
{
    try {
        return m_files.entryAt(m_opened->folder + path) == EntryKind::File;
    } catch (const PlatformError&) {
        return false;  // behind a link, or not to be reached: not a copy of ours
    }
}

std::optional<std::string> RescueCopy::writeChecksumList()
{
    if (!active() || m_digests == nullptr || !m_begun || !m_opened || m_opened->failure != 0)
        return std::nullopt;
    const std::string& folder = m_opened->folder;
    const std::string name = freeOwnFileName(RescueChecksumListBase, m_rootNames);

    std::map<std::string, std::string> rows = m_copied;
    for (const auto& [path, hex] : m_earlierRows) {
        const std::optional<std::string> inside = pathInside(path);
        if (!rows.count(path) && inside && isFileInside(*inside))
            rows.emplace(path, hex);
    }
    if (rows.empty())
        return std::nullopt;
    std::string text;
    for (const auto& [path, hex] : rows)
        text += gnuChecksumLine(hex, path);
    m_files.writeFile(folder + name, text);
    m_topNames.push_back(name);
    return name;
}

void RescueCopy::writeRecord()
{
    if (!active() || !m_begun || !m_opened || m_opened->failure != 0)
        return;
    const std::string& folder = m_opened->folder;
    if (m_recordName.empty())
        m_recordName = freeOwnFileName(RescueRecordBase, m_rootNames);
    RescueRecord record{m_discLabel, m_topNames, m_listing};
    record.names.push_back(m_recordName);
    if (m_earlier) {
        for (const std::string& name : m_earlier->names) {
            // Only names directly at the top are ours to keep.
            if (pathInside(name) && name.find('/') == std::string::npos && isFileInside(name))
                record.names.push_back(name);
        }
    }
    std::sort(record.names.begin(), record.names.end());
    record.names.erase(std::unique(record.names.begin(), record.names.end()), record.names.end());
    m_files.writeFile(folder + m_recordName, formatRescueRecord(record));
}

}  // namespace velloran
