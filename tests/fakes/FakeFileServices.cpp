/*
 * Keeps a test drive tree in memory. Its nodes are keyed by full path, a folder's key ends in a
 * backslash while a file's does not, and each folder lists its children's bare names. Most service
 * calls first pass through note, which logs the call, runs beforeOp and throws any matching
 * scheduled failure, and only then run their own checks. Reads go through open, read and close on
 * a single open path. Writes are allowed only under the folder that openRescueFolder accepted, and
 * piecewise copies run through Writer objects from startCopy or reopenCopy. A missing or wrongly
 * typed node turns into a PlatformError carrying one of the codes below.
 */
#include "FakeFileServices.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/FolderInUse.h"
#include "platform/PlatformError.h"

namespace velloran::fakes {

namespace {
constexpr int kNotFound = 2;
constexpr int kExists = 17;
constexpr int kBadFile = 9;
constexpr int kNoData = 61;
constexpr int kStale = 116;
constexpr int kCrossDevice = 18;
constexpr int kIsFolder = 21;
constexpr int kTooLarge = 27;
constexpr int kInvalid = 22;
constexpr int kCancelled = 125;
constexpr int kWouldBlock = 11;

// Drops a single trailing separator, so "C:\A\" becomes "C:\A". Any other path comes back
// unchanged.
std::string withoutSeparator(std::string path)
{
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// Keeps the parent's trailing separator so that it matches a folder key. "C:\A\b.txt" and "C:\A\"
// give "C:\A\" and "C:\", while "C:\" has no separator left after trimming and gives "".
std::string parentOf(const std::string& path)
{
    const std::string p = withoutSeparator(path);
    const auto pos = p.rfind('\\');
    return pos == std::string::npos ? std::string() : p.substr(0, pos + 1);
}

// Returns the last component without separators: "C:\A\" gives "A" and "C:\A\b.txt" gives "b.txt".
// A path with no separator comes back whole.
std::string nameOf(const std::string& path)
{
    const std::string p = withoutSeparator(path);
    const auto pos = p.rfind('\\');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}
}  // namespace

// Only a drive with a disc gets a root folder node. Its id comes from the same counter as every
// other node.
void FakeFileServices::addDrive(char letter, DriveType type, bool hasDisc, std::string label)
{
    m_drives.push_back({letter, type, hasDisc, std::move(label)});
    if (hasDisc)
        m_nodes[std::string(1, letter) + ":\\"] = Node{true, 0, ++m_lastId, {}, {}, {}};
}

void FakeFileServices::addImage(const std::string& file, char letter, std::string label)
{
    m_images[file] = {letter, std::move(label)};
}

void FakeFileServices::removeDrive(char letter)
{
    std::erase_if(m_drives, [&](const Drive& drive) { return drive.letter == letter; });
    // Drops every node whose path starts with the letter. Images registered for that letter stay
    // in m_images.
    std::erase_if(m_nodes, [&](const auto& node) { return node.first[0] == letter; });
}

// Builds missing ancestors first. For "C:\A\b.txt" on an empty tree, the parent "C:\A\" is longer
// than a three-character root and goes through addFolder. That call then makes the root "C:\"
// directly, lists "A" under it, and finally lists "b.txt" under "C:\A\".
void FakeFileServices::addNode(const std::string& path, Node node)
{
    const std::string parent = parentOf(path);
    if (!parent.empty() && !m_nodes.count(parent)) {
        if (parent.size() > 3)
            addFolder(parent);
        else
            m_nodes[parent] = Node{true, 0, ++m_lastId, {}, {}, {}};
    }
    // A name is listed only for a new path, so re-adding a path leaves no duplicate in the
    // parent's list. The node itself is still replaced whole, id and children included.
    if (!m_nodes.count(path) && !parent.empty())
        m_nodes[parent].children.push_back(nameOf(path));
    // The id is taken after the ancestors are built, so a parent always gets a smaller id than a
    // child created with it.
    node.id = ++m_lastId;
    m_nodes[path] = std::move(node);
}

void FakeFileServices::addFolder(const std::string& path)
{
    addNode(path, Node{true, 0, 0, {}, {}, {}});
}

void FakeFileServices::addFile(const std::string& path, std::int64_t size)
{
    // A size-only file keeps empty content, which the read and copy paths treat as that many zero
    // bytes.
    addNode(path, Node{false, size, 0, {}, {}, {}});
}

void FakeFileServices::addFile(const std::string& path, std::string content)
{
    const auto size = static_cast<std::int64_t>(content.size());
    addNode(path, Node{false, size, 0, {}, std::move(content), {}});
}

// The count drops by one each time this failure is thrown. Zero disables it, a negative count
// never runs out, and an empty path matches any path.
void FakeFileServices::failOn(Op op, const std::string& path, int code, int times)
{
    m_failures.push_back({op, path, code, times});
}

// The range is inclusive at both ends, first to last.
void FakeFileServices::failRead(const std::string& path, std::int64_t first, std::int64_t last,
                                int code)
{
    m_readFailures.push_back({path, first, last, code});
}

// The whole content is read with no size limit, and only inside the rescue folder. A folder path
// throws kIsFolder through contentAt, and note runs first, so a scheduled failure wins over both
// checks.
void FakeFileServices::digestFile(const std::string& path, Digest& digest)
{
    note(Op::DigestFile, path, "digestFile " + path);
    requireInsideRescueFolder(path);
    const std::optional<std::string> content = contentAt(path, std::string().max_size());
    if (!content)
        throw PlatformError(kNotFound);
    digest.add(content->data(), content->size());
}

void FakeFileServices::setModifiedTime(const std::string& path, std::int64_t seconds)
{
    m_nodes.at(path).modified = seconds;
}

// Answers for the file that the last successful open accepted. It gives nullopt if that node has
// since gone, and throws kBadFile when nothing is open.
std::optional<std::int64_t> FakeFileServices::modifiedTime()
{
    if (!m_openPath)
        throw PlatformError(kBadFile);
    const auto node = m_nodes.find(*m_openPath);
    return node == m_nodes.end() ? std::nullopt : node->second.modified;
}

std::optional<std::int64_t> FakeFileServices::openSize()
{
    if (!m_openPath)
        throw PlatformError(kBadFile);
    const auto node = m_nodes.find(*m_openPath);
    return node == m_nodes.end() ? std::nullopt : std::optional<std::int64_t>(node->second.size);
}

void FakeFileServices::healReads(const std::string& path)
{
    // Removes only the range failures from failRead. Failures scheduled with failOn are left in
    // place.
    std::erase_if(m_readFailures, [&](const ReadFailure& f) { return f.path == path; });
}

void FakeFileServices::failEntry(const std::string& path, int code, FailedEntry how)
{
    // Keyed without a trailing separator, so the key matches listFolder's folder-plus-name lookup
    // for files and subfolders alike.
    m_entryFailures[withoutSeparator(path)] = {code, how};
}

void FakeFileServices::breakListing(const std::string& folder, std::size_t entries, int code)
{
    m_brokenListings[folder] = {entries, code};
}

void FakeFileServices::note(Op op, const std::string& path, const std::string& text)
{
    if (m_log)
        m_log->add(text);
    if (beforeOp)
        beforeOp(text);
    // Only the first matching failure fires on each call. Its count drops before the throw, so a
    // count of 2 fails two calls and then lets the third through.
    for (auto& f : m_failures) {
        if (f.op != op || f.times == 0 || (!f.path.empty() && f.path != path))
            continue;
        if (f.times > 0)
            --f.times;
        throw PlatformError(f.code);
    }
}

// Expects a path without its trailing separator, such as folder plus a child name.
bool FakeFileServices::isFolder(const std::string& path) const
{
    return m_nodes.count(path + "\\") > 0;
}

// The first drive with the path's letter decides the result. It throws noDiscCode when that drive
// has no disc, and kNotFound for an unknown letter or an empty path.
const FakeFileServices::Drive& FakeFileServices::readyDrive(const std::string& path) const
{
    for (const auto& d : m_drives) {
        if (path.empty() || path[0] != d.letter)
            continue;
        if (!d.hasDisc)
            throw PlatformError(noDiscCode);
        return d;
    }
    throw PlatformError(kNotFound);
}

const FakeFileServices::Node& FakeFileServices::folderNode(const std::string& folder) const
{
    const auto it = m_nodes.find(folder);
    if (it == m_nodes.end() || !it->second.folder)
        throw PlatformError(kNotFound);
    return it->second;
}

FolderListing FakeFileServices::listFolder(const std::string& folder)
{
    note(Op::ListFolder, folder, "listFolder " + folder);
    // Both calls are checks only. The drive is checked before the folder, so a drive with no disc
    // reports its own code rather than kNotFound.
    readyDrive(folder);
    const Node& node = folderNode(folder);
    FolderListing listing;
    for (const auto& name : node.children) {
        // A child is a folder exactly when its name plus a separator is a node key. Its failure
        // field starts at 0.
        FolderEntry entry{name, isFolder(folder + name) ? EntryKind::Folder : EntryKind::File, 0};
        const auto failed = m_entryFailures.find(folder + name);
        if (failed != m_entryFailures.end()) {
            entry.failure = failed->second.code;
            if (failed->second.how == FailedEntry::KindUnknown)
                entry.kind = EntryKind::Unknown;
        }
        listing.entries.push_back(std::move(entry));
    }
    const auto broken = m_brokenListings.find(folder);
    if (broken != m_brokenListings.end()) {
        // Keeps only the first entries names and still reports the failure. With five children and
        // entries 2, two names remain, while entries 7 keeps all five.
        if (broken->second.entries < listing.entries.size())
            listing.entries.resize(broken->second.entries);
        listing.failure = broken->second.code;
    }
    return listing;
}

std::string FakeFileServices::volumeLabel(const std::string& root)
{
    note(Op::VolumeLabel, root, "volumeLabel " + root);
    return readyDrive(root).label;
}

std::int64_t FakeFileServices::fileSize(const std::string& path)
{
    note(Op::FileSize, path, "fileSize " + path);
    // Unlike listFolder, this skips the drive check and consults only the node tree.
    const auto it = m_nodes.find(path);
    if (it == m_nodes.end() || it->second.folder)
        throw PlatformError(kNotFound);
    return it->second.size;
}

void FakeFileServices::open(const std::string& path)
{
    // Clearing first means a failed open leaves nothing open, so the next read throws kBadFile.
    m_openPath.reset();
    note(Op::Open, path, "open " + path);
    const auto it = m_nodes.find(path);
    if (it == m_nodes.end() || it->second.folder)
        throw PlatformError(kNotFound);
    m_openPath = path;
}

void FakeFileServices::read(std::int64_t offset, char* buffer, std::int32_t count)
{
    const std::string path = m_openPath.value_or("");
    const std::string text =
        "read " + path + " " + std::to_string(offset) + " " + std::to_string(count);
    // Every attempt is recorded before note and the checks, including reads that then fail.
    m_reads.push_back(text);
    note(Op::Read, path, text);
    if (!m_openPath)
        throw PlatformError(kBadFile);
    for (const auto& f : m_readFailures)
        if (f.path == path && offset <= f.last && offset + count - 1 >= f.first)
            throw PlatformError(f.code);
    // Reading past the end fails as a whole, with no short read. For a 1000-byte file, offset 900
    // with count 200 throws kNoData.
    if (offset + count > m_nodes.at(path).size)
        throw PlatformError(kNoData);
    // A null buffer runs all the checks but copies nothing.
    if (!buffer)
        return;
    const std::string& content = m_nodes.at(path).content;
    if (content.empty())
        std::fill(buffer, buffer + count, '\0');
    else
        std::copy_n(content.begin() + offset, count, buffer);
}

void FakeFileServices::close()
{
    // The entry carries the open path, so a failure scheduled on that path can hit close. The path
    // is cleared even when nothing was open.
    note(Op::Close, m_openPath.value_or(""), "close");
    m_openPath.reset();
}

std::vector<DriveInfo> FakeFileServices::drives()
{
    note(Op::Drives, "", "drives");
    std::vector<DriveInfo> out;
    for (const auto& d : m_drives)
        out.push_back({d.letter, d.type});
    return out;
}

std::vector<std::string> FakeFileServices::filesInFolder(const std::string& folder)
{
    note(Op::FilesInFolder, folder, "filesInFolder " + folder);
    // Lists files only, in the order they were added, without checking the drive.
    const Node& node = folderNode(folder);
    std::vector<std::string> names;
    for (const std::string& name : node.children)
        if (!isFolder(folder + name))
            names.push_back(name);
    return names;
}

std::optional<std::string> FakeFileServices::readSmallFile(const std::string& path,
                                                           std::size_t limit)
{
    note(Op::ReadSmallFile, path, "readSmallFile " + path);
    return contentAt(path, limit);
}

std::optional<std::string> FakeFileServices::contentAt(const std::string& path,
                                                       std::size_t limit) const
{
    // A missing path gives nullopt, and so does a folder named without its trailing separator. A
    // folder key throws kIsFolder, and a size over limit throws kTooLarge: size 11 against a limit
    // of 10 fails. Otherwise the content is padded with zeros up to the node's size.
    const auto node = m_nodes.find(path);
    if (node == m_nodes.end())
        return std::nullopt;
    if (node->second.folder)
        throw PlatformError(kIsFolder);
    if (static_cast<std::size_t>(node->second.size) > limit)
        throw PlatformError(kTooLarge);
    std::string content = node->second.content;
    content.resize(static_cast<std::size_t>(node->second.size), '\0');
    return content;
}

FolderIdentity FakeFileServices::folderIdentity(const std::string& folder)
{
    note(Op::FolderIdentity, folder, "folderIdentity " + folder);
    // The identity carries the node id. Re-adding a folder gives it a new id, which makes an
    // identity taken earlier stale.
    return {1, folderNode(folder).id};
}

void FakeFileServices::openRescueFolder(const std::string& folder, const FolderIdentity& accepted)
{
    note(Op::OpenRescueFolder, folder, "openRescueFolder " + folder);
    // The checks run in order: a mismatched identity throws kStale first, then a folder held
    // elsewhere throws FolderInUse. Only after both does the folder become the one that writes
    // must stay inside.
    if (!(FolderIdentity{1, folderNode(folder).id} == accepted))
        throw PlatformError(kStale);
    if (m_heldElsewhere == folder)
        throw FolderInUse(kWouldBlock, folder);
    m_rescueFolder = folder;
}

void FakeFileServices::closeRescueFolder()
{
    note(Op::CloseRescueFolder, m_rescueFolder.value_or(""), "closeRescueFolder");
    m_rescueFolder.reset();
}

void FakeFileServices::cancelCopy() noexcept { m_cancel->cancel(); }

void FakeFileServices::requireInsideRescueFolder(const std::string& folder) const
{
    if (!m_rescueFolder)
        throw PlatformError(kBadFile);
    // Works as a plain prefix test. With "D:\R\" open, "D:\R\x" passes and "D:\Q\x" throws
    // kCrossDevice.
    if (folder.rfind(*m_rescueFolder, 0) != 0)
        throw PlatformError(kCrossDevice);
}

void FakeFileServices::createFolder(const std::string& folder)
{
    note(Op::CreateFolder, folder, "createFolder " + folder);
    requireInsideRescueFolder(folder);
    // Rejects the folder if either spelling already exists, so a file of the same name also blocks
    // it. The parent must exist.
    if (m_nodes.count(folder) || m_nodes.count(withoutSeparator(folder)))
        throw PlatformError(kExists);
    if (!m_nodes.count(parentOf(folder)))
        throw PlatformError(kNotFound);
    addFolder(folder);
}

void FakeFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                bool overwrite, Digest* written)
{
    note(Op::CopyFile, source, "copyFile " + source + " " + destFolder);
    requireInsideRescueFolder(destFolder);
    const auto src = m_nodes.find(source);
    if (src == m_nodes.end() || src->second.folder)
        throw PlatformError(kNotFound);
    // Only a check: a missing or non-folder destination throws kNotFound.
    folderNode(destFolder);
    const std::string target = destFolder + nameOf(source);
    if (m_nodes.count(target) && !overwrite)
        throw PlatformError(kExists);
    Node copy = src->second;
    // Size-only content is expanded here, so a written digest sees exactly size zero bytes.
    if (copy.content.empty())
        copy.content.assign(static_cast<std::size_t>(copy.size), '\0');
    if (written != nullptr)
        written->add(copy.content.data(), copy.content.size());
    // Replaces any existing target through addFile, giving it a new id. m_copies records the
    // source and target pair.
    addFile(target, std::move(copy.content));
    m_copies.emplace_back(source, target);
}

// A copy written piece by piece: a new one held here until finished, an earlier one written
// straight into its node.
class FakeFileServices::Writer : public CopyWriter {
public:
    // Takes a token from m_cancel when built. write and finish compare it, so a cancel reaches
    // only copies that are already running.
    Writer(FakeFileServices& files, std::string path, std::int64_t size, bool isNew, bool overwrite)
        : m_files(files), m_path(std::move(path)), m_size(size), m_new(isNew),
          m_overwrite(overwrite), m_copy(files.m_cancel->begin())
    {}
    ~Writer() override
    {
        // Logs a drop only for a new copy left unfinished and not already ended by a failure, so
        // each dropped copy is logged once.
        if (m_new && !m_ended && m_files.m_log)
            m_files.m_log->add("dropCopy " + m_path);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(std::int64_t offset, const char* data, std::size_t count) override
    {
        whileOpen([&] {
            m_files.note(Op::WriteCopy, m_path,
                         "writeCopy " + m_path + " " + std::to_string(offset) + " " +
                             std::to_string(count));
            if (m_files.m_cancel->cancelled(m_copy))
                throw PlatformError(kCancelled);
            // Every written byte must fall inside the declared size. With size 10, offset 8 and
            // count 3 throws because 3 exceeds 2, while offset 10 with count 0 passes.
            if (offset < 0 || offset > m_size ||
                count > static_cast<std::uint64_t>(m_size - offset))
                throw PlatformError(kInvalid);
            // A new copy writes into its own buffer. A reopened one writes straight into the node,
            // looked up on each write, so a file removed meanwhile throws kNotFound.
            std::string& content = m_new ? m_content : reopened().content;
            if (content.empty())
                content.assign(static_cast<std::size_t>(m_size), '\0');
            std::copy_n(data, count, content.begin() + offset);
        });
    }

    void finish() override
    {
        whileOpen([&] {
            m_files.note(Op::FinishCopy, m_path, "finishCopy " + m_path);
            if (m_files.m_cancel->cancelled(m_copy))
                throw PlatformError(kCancelled);
            // A reopened copy already lives in its node, so finishing it only checks for a cancel.
            if (!m_new)
                return;
            // The target is checked at finish, not at start, so a file that appeared meanwhile
            // throws kExists unless overwrite was given. A copy that was never written becomes a
            // file of size zeros.
            const auto node = m_files.m_nodes.find(m_path);
            if (node != m_files.m_nodes.end() && node->second.folder)
                throw PlatformError(kIsFolder);
            if (node != m_files.m_nodes.end() && !m_overwrite)
                throw PlatformError(kExists);
            if (m_content.empty())
                m_files.addFile(m_path, m_size);
            else
                m_files.addFile(m_path, std::move(m_content));
        });
        // Set only after success. Any later call throws kBadFile, and the destructor logs nothing.
        m_ended = true;
    }

private:
    // As the real writers: a failure ends the copy, a new one dropped.
    template <class Body> void whileOpen(const Body& body)
    {
        if (m_ended)
            throw PlatformError(kBadFile);
        try {
            body();
        } catch (...) {
            m_ended = true;
            if (m_new && m_files.m_log)
                m_files.m_log->add("dropCopy " + m_path);
            throw;
        }
    }
    Node& reopened()
    {
        const auto node = m_files.m_nodes.find(m_path);
        if (node == m_files.m_nodes.end() || node->second.folder)
            throw PlatformError(kNotFound);
        return node->second;
    }

    FakeFileServices& m_files;
    std::string m_path;
    std::int64_t m_size;
    bool m_new;
    bool m_overwrite;
    std::uint64_t m_copy;
    std::string m_content;  // a new copy's bytes; "" while all zeros
    bool m_ended = false;
};

std::unique_ptr<CopyWriter> FakeFileServices::startCopy(const std::string& destFolder,
                                                        const std::string& name, std::int64_t size,
                                                        bool overwrite)
{
    const std::string path = destFolder + name;
    note(Op::StartCopy, path, "startCopy " + path + " " + std::to_string(size));
    requireInsideRescueFolder(destFolder);
    // The name must be a single plain component and the size must not be negative. An existing
    // file of that name is not rejected here but at finish.
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        size < 0)
        throw PlatformError(kInvalid);
    // Only a check that the destination folder exists.
    folderNode(destFolder);
    return std::make_unique<Writer>(*this, path, size, true, overwrite);
}

std::unique_ptr<CopyWriter> FakeFileServices::reopenCopy(const std::string& path, std::int64_t size)
{
    note(Op::ReopenCopy, path, "reopenCopy " + path + " " + std::to_string(size));
    requireInsideRescueFolder(path);
    const auto node = m_nodes.find(path);
    // A folder under either spelling throws kIsFolder, a missing file throws kNotFound, and a size
    // different from the node's throws kStale, all in that order.
    if (isFolder(withoutSeparator(path)) || (node != m_nodes.end() && node->second.folder))
        throw PlatformError(kIsFolder);
    if (node == m_nodes.end())
        throw PlatformError(kNotFound);
    if (node->second.size != size)
        throw PlatformError(kStale);
    return std::make_unique<Writer>(*this, path, size, false, false);
}

std::optional<std::string> FakeFileServices::readFile(const std::string& path, std::size_t limit)
{
    note(Op::ReadFile, path, "readFile " + path);
    // Works like readSmallFile but is confined to the rescue folder.
    requireInsideRescueFolder(path);
    return contentAt(path, limit);
}

std::optional<EntryKind> FakeFileServices::entryAt(const std::string& path)
{
    note(Op::EntryAt, path, "entryAt " + path);
    requireInsideRescueFolder(path);
    // A folder counts under either spelling of its path.
    if (isFolder(withoutSeparator(path)))
        return EntryKind::Folder;
    if (m_nodes.count(path))
        return EntryKind::File;
    return std::nullopt;
}

void FakeFileServices::writeFile(const std::string& path, const std::string& content)
{
    note(Op::WriteFile, path, "writeFile " + path);
    requireInsideRescueFolder(path);
    // The parent folder must exist. An existing file is replaced whole, with a new id.
    folderNode(parentOf(path));
    const auto node = m_nodes.find(path);
    if (node != m_nodes.end() && node->second.folder)
        throw PlatformError(kIsFolder);
    addFile(path, content);
}

void FakeFileServices::appendFile(const std::string& path, const std::string& content)
{
    note(Op::AppendFile, path, "appendFile " + path);
    requireInsideRescueFolder(path);
    folderNode(parentOf(path));
    const auto node = m_nodes.find(path);
    if (node == m_nodes.end()) {
        addFile(path, content);
        return;
    }
    if (node->second.folder)
        throw PlatformError(kIsFolder);
    // Pads to the recorded size first, so a size-only file's zeros come before the text. A 4-byte
    // size-only file appended with "ab" ends up as four zeros plus "ab", size 6.
    std::string& bytes = node->second.content;
    bytes.resize(static_cast<std::size_t>(node->second.size), '\0');
    bytes += content;
    node->second.size = static_cast<std::int64_t>(bytes.size());
}

void FakeFileServices::removeFile(const std::string& path)
{
    note(Op::RemoveFile, path, "removeFile " + path);
    requireInsideRescueFolder(path);
    const auto node = m_nodes.find(path);
    // Removing a missing file succeeds silently.
    if (node == m_nodes.end())
        return;
    if (node->second.folder)
        throw PlatformError(kIsFolder);
    m_nodes.erase(node);
    // Also drops the name from the parent's child list so that listings no longer show it.
    std::erase(m_nodes[parentOf(path)].children, nameOf(path));
}

std::vector<std::string> FakeFileServices::subfolders(const std::string& folder)
{
    note(Op::Subfolders, folder, "subfolders " + folder);
    std::vector<std::string> out;
    for (const auto& name : folderNode(folder).children)
        if (isFolder(folder + name))
            out.push_back(name);
    // Returned sorted, unlike filesInFolder, which keeps the order children were added.
    std::sort(out.begin(), out.end());
    return out;
}

std::string FakeFileServices::currentFolder(char letter)
{
    std::string root = std::string(1, letter) + ":\\";
    note(Op::CurrentFolder, root, "currentFolder " + root);
    // The result is always the drive's root. Only the drive check can fail here.
    readyDrive(root);
    return root;
}

std::optional<std::string> FakeFileServices::openImage(const std::string& file)
{
    note(Op::OpenImage, file, "openImage " + file);
    const auto image = m_images.find(file);
    // A file with no registered image gives nullopt.
    if (image == m_images.end())
        return std::nullopt;
    const auto [letter, label] = image->second;
    const bool bound =
        std::any_of(m_drives.begin(), m_drives.end(),
                    [letter = letter](const Drive& d) { return d.letter == letter; });
    const std::string root = std::string(1, letter) + ":\\";
    // The image is bound only when no drive already uses its letter. An existing drive with that
    // letter is left as it is and its root is returned.
    if (!bound) {
        // The image's files may have been added before it was opened.
        m_drives.push_back({letter, DriveType::Optical, true, label});
        // try_emplace keeps a root node that was already built by adding files under it.
        m_nodes.try_emplace(root, Node{true, 0, ++m_lastId, {}, {}, {}});
    }
    return root;
}

}  // namespace velloran::fakes
