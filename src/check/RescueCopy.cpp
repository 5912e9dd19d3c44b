#include "check/RescueCopy.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "check/ChecksumList.h"

#include "model/TextHelpers.h"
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

bool sameAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// SHA256SUMS, or the first of SHA256SUMS.velloran, SHA256SUMS.velloran-2, ... that no entry of
// the disc's root takes: a rescue folder on a FAT stick does not tell letter cases apart.
std::string checksumListName(const std::vector<std::string>& rootNames)
{
    const auto taken = [&](const std::string& name) {
        return std::any_of(rootNames.begin(), rootNames.end(),
                           [&](const std::string& root) { return sameAsciiCase(root, name); });
    };
    std::string name = "SHA256SUMS";
    for (int n = 1; taken(name); ++n)
        name = "SHA256SUMS.velloran" + (n == 1 ? std::string() : "-" + std::to_string(n));
    return name;
}
}  // namespace

RescueCopy::RescueCopy(const Settings& settings, RescueTarget& files, const DigestMaker* digests)
    : m_settings(settings), m_files(files), m_digests(digests)
{}

bool RescueCopy::active() const
{
    // Without a base folder the mirrored paths would land elsewhere: no rescue then.
    return m_settings.rescueMode && !m_settings.rescueFolder.get().empty();
}

void RescueCopy::beginRun()
{
    m_copied.clear();
    if (!active())
        return;
    try {
        ensureOpen();
    } catch (const PlatformError&) {
        // Remembered: each rescue step of the run fails with it.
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
        m_opened = Opened{folder, identity, 0};
        try {
            m_files.openRescueFolder(folder, identity);
        } catch (const PlatformError& error) {
            m_opened->failure = error.code();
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
    m_files.createFolder(ensureOpen() + relativePath(subfolderPath));
}

void RescueCopy::copyCheckedFile(const std::string& filePath)
{
    if (!active())
        return;
    const std::string full = ensureOpen() + relativePath(filePath);
    const std::unique_ptr<Digest> digest =
        m_digests != nullptr ? m_digests->make(DigestKind::Sha256) : nullptr;
    m_files.copyFile(filePath, folderOf(full), true, digest.get());
    if (digest)
        m_copied[listedName(relativePath(filePath))] = digest->finish();
}

std::optional<std::string> RescueCopy::writeChecksumList(const std::vector<std::string>& rootNames)
{
    if (!active() || m_digests == nullptr || !m_opened || m_opened->failure != 0)
        return std::nullopt;
    const std::string& folder = m_opened->folder;
    const std::string name = checksumListName(rootNames);

    std::map<std::string, std::string> rows = m_copied;
    if (const std::optional<std::string> earlier =
            m_files.readFile(folder + name, MaxRescueListBytes)) {
        for (ChecksumEntry& entry : parseChecksumList(*earlier).entries) {
            const std::optional<std::string> inside = pathInside(entry.name);
            if (entry.kind == DigestKind::Sha256 && inside && !rows.count(entry.name) &&
                m_files.hasFile(folder + *inside))
                rows.emplace(std::move(entry.name), std::move(entry.expected));
        }
    }
    if (rows.empty())
        return std::nullopt;
    std::string text;
    for (const auto& [path, hex] : rows)
        text += gnuChecksumLine(hex, path);
    m_files.writeFile(folder + name, text);
    return name;
}

}  // namespace velloran
