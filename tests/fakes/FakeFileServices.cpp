#include "FakeFileServices.h"

#include <algorithm>

#include "platform/PlatformError.h"

namespace velloran::fakes {

namespace {
constexpr int kNotFound = 2;
constexpr int kExists = 17;
constexpr int kBadFile = 9;

std::string parentOf(const std::string& path)
{
    std::string p = path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    const auto pos = p.rfind('\\');
    return pos == std::string::npos ? std::string() : p.substr(0, pos + 1);
}

std::string nameOf(const std::string& path)
{
    std::string p = path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    const auto pos = p.rfind('\\');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}
}  // namespace

void FakeFileServices::addDrive(char letter, int type, bool hasDisc, std::string label)
{
    m_drives.push_back({letter, type, hasDisc, std::move(label)});
    if (hasDisc)
        m_nodes[std::string(1, letter) + ":\\"] = Node{true, 0, AttrDirectory, {}};
}

void FakeFileServices::addNode(const std::string& path, Node node)
{
    const std::string parent = parentOf(path);
    if (!parent.empty() && parent.size() > 3 && !m_nodes.count(parent))
        addFolder(parent);
    if (!parent.empty() && !m_nodes.count(parent))
        m_nodes[parent] = Node{true, 0, AttrDirectory, {}};
    if (!m_nodes.count(path) && !parent.empty())
        m_nodes[parent].children.push_back(nameOf(path));
    m_nodes[path] = std::move(node);
}

void FakeFileServices::addFolder(const std::string& path, int attributes)
{
    addNode(path, Node{true, 0, attributes | AttrDirectory, {}});
}

void FakeFileServices::addFile(const std::string& path, std::int64_t size, int attributes)
{
    addNode(path, Node{false, size, attributes, {}});
}

void FakeFileServices::failOn(Op op, const std::string& path, int code, int times)
{
    m_failures.push_back({op, path, code, times});
}

void FakeFileServices::failRead(const std::string& path, std::int64_t first, std::int64_t last,
                                int code)
{
    m_readFailures.push_back({path, first, last, code});
}

void FakeFileServices::failEntry(const std::string& folder, int mask, int index, int code)
{
    m_entryFailures.push_back({folder, mask, index, code});
}

void FakeFileServices::note(Op op, const std::string& path, const std::string& text)
{
    if (m_log)
        m_log->add(text);
    if (beforeOp)
        beforeOp(text);
    for (auto& f : m_failures) {
        if (f.op != op || f.times == 0 || (!f.path.empty() && f.path != path))
            continue;
        if (f.times > 0)
            --f.times;
        throw PlatformError(f.code);
    }
}

bool FakeFileServices::isFolder(const std::string& path) const
{
    return m_nodes.count(path + "\\") > 0;
}

const FakeFileServices::Drive* FakeFileServices::driveOf(const std::string& path) const
{
    for (const auto& d : m_drives)
        if (!path.empty() && path[0] == d.letter)
            return &d;
    return nullptr;
}

std::string FakeFileServices::firstEntry(const std::string& folder, int mask)
{
    if (mask == MaskVolumeLabel) {
        note(Op::FirstEntry, folder, "firstEntry " + folder + " " + std::to_string(mask));
        const Drive* drive = driveOf(folder);
        if (!drive || !drive->hasDisc)
            throw PlatformError(drive ? noDiscCode : kNotFound);
        return folder.size() == 3 ? drive->label : std::string();
    }
    m_passNames.clear();
    m_passPos = 0;
    m_passIndex = 0;
    m_passFolder = folder;
    m_passMask = mask;
    note(Op::FirstEntry, folder, "firstEntry " + folder + " " + std::to_string(mask));
    const Drive* drive = driveOf(folder);
    if (!drive || !drive->hasDisc)
        throw PlatformError(drive ? noDiscCode : kNotFound);
    const auto it = m_nodes.find(folder);
    if (it == m_nodes.end() || !it->second.folder)
        throw PlatformError(kNotFound);
    if (mask & AttrDirectory) {
        if (folder.size() > 3) {
            m_passNames.push_back(".");
            m_passNames.push_back("..");
        }
        m_passNames.insert(m_passNames.end(), it->second.children.begin(),
                           it->second.children.end());
    } else {
        for (const auto& name : it->second.children)
            if (!isFolder(folder + name))
                m_passNames.push_back(name);
    }
    return nextOfPass();
}

std::string FakeFileServices::nextOfPass()
{
    while (m_passPos < m_passNames.size()) {
        const int index = m_passIndex++;
        const std::string name = m_passNames[m_passPos++];
        for (const auto& f : m_entryFailures)
            if (f.folder == m_passFolder && f.mask == m_passMask && f.index == index)
                throw PlatformError(f.code, {}, true);
        return name;
    }
    return {};
}

std::string FakeFileServices::nextEntry()
{
    note(Op::NextEntry, m_passFolder, "nextEntry " + m_passFolder);
    return nextOfPass();
}

int FakeFileServices::attributes(const std::string& path)
{
    note(Op::Attributes, path, "attributes " + path);
    auto it = m_nodes.find(path);
    if (it == m_nodes.end())
        it = m_nodes.find(path + "\\");
    if (it == m_nodes.end())
        throw PlatformError(kNotFound);
    return it->second.attributes;
}

std::int64_t FakeFileServices::fileLength(const std::string& path)
{
    note(Op::FileLength, path, "fileLength " + path);
    const auto it = m_nodes.find(path);
    if (it == m_nodes.end() || it->second.folder)
        throw PlatformError(kNotFound);
    return it->second.size;
}

void FakeFileServices::open(const std::string& path)
{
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
    const std::string text = "read " + path + " " + std::to_string(offset) + " " +
                             std::to_string(count);
    m_reads.push_back(text);
    note(Op::Read, path, text);
    if (!m_openPath)
        throw PlatformError(kBadFile);
    for (const auto& f : m_readFailures)
        if (f.path == path && offset <= f.last && offset + count - 1 >= f.first)
            throw PlatformError(f.code);
    if (offset + count > m_nodes.at(path).size)
        throw PlatformError(61);
    std::fill(buffer, buffer + count, '\0');
}

void FakeFileServices::close()
{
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

std::int64_t FakeFileServices::filesInFolder(const std::string& folder)
{
    note(Op::FilesInFolder, folder, "filesInFolder " + folder);
    const auto it = m_nodes.find(folder);
    if (it == m_nodes.end() || !it->second.folder)
        throw PlatformError(kNotFound);
    std::int64_t count = 0;
    for (const auto& name : it->second.children)
        if (!isFolder(folder + name))
            ++count;
    return count;
}

void FakeFileServices::createFolder(const std::string& folder)
{
    note(Op::CreateFolder, folder, "createFolder " + folder);
    if (m_nodes.count(folder) || m_nodes.count(folder.substr(0, folder.size() - 1)))
        throw PlatformError(kExists);
    if (!m_nodes.count(parentOf(folder)))
        throw PlatformError(kNotFound);
    addFolder(folder);
}

void FakeFileServices::copyFile(const std::string& source, const std::string& destFolder,
                                bool overwrite)
{
    note(Op::CopyFile, source, "copyFile " + source + " " + destFolder);
    const auto src = m_nodes.find(source);
    if (src == m_nodes.end() || src->second.folder)
        throw PlatformError(kNotFound);
    const auto dest = m_nodes.find(destFolder);
    if (dest == m_nodes.end() || !dest->second.folder)
        throw PlatformError(kNotFound);
    const std::string target = destFolder + nameOf(source);
    if (m_nodes.count(target) && !overwrite)
        throw PlatformError(kExists);
    addFile(target, src->second.size, src->second.attributes);
    m_copies.emplace_back(source, target);
}

std::vector<std::string> FakeFileServices::subfolders(const std::string& folder)
{
    note(Op::Subfolders, folder, "subfolders " + folder);
    const auto it = m_nodes.find(folder);
    if (it == m_nodes.end() || !it->second.folder)
        throw PlatformError(kNotFound);
    std::vector<std::string> out;
    for (const auto& name : it->second.children)
        if (isFolder(folder + name))
            out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

std::string FakeFileServices::currentFolder(char letter)
{
    const std::string root = std::string(1, letter) + ":\\";
    note(Op::CurrentFolder, root, "currentFolder " + root);
    const Drive* drive = driveOf(root);
    if (!drive || !drive->hasDisc)
        throw PlatformError(drive ? noDiscCode : kNotFound);
    return root;
}

}  // namespace velloran::fakes
