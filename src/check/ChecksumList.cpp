/*
 * Parses checksum lists line by line into entries, and builds list lines and target paths around
 * them. ChecksumListParser buffers at most one line of bytes and numbers every line. It skips
 * blanks and comments and hands each other line to entryOf(), which tries the GNU, BSD and SFV
 * forms in that order. gnuChecksumLine() writes the escaped GNU form that unescaped() reads back.
 * checksumTargetPath() turns a listed name into a drive-letter path.
 */
#include "check/ChecksumList.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velloran {
namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool allHex(std::string_view text)
{
    // An empty text is not hex, so an empty digest field never passes.
    return !text.empty() && std::all_of(text.begin(), text.end(), isHex);
}

std::string lower(std::string_view text)
{
    // Only ASCII letters change; every other byte is kept as it is.
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<DigestKind> kindOfLength(std::size_t length)
{
    // The kind comes from the hex length alone, and Crc32 is not among those tried, so a GNU line
    // never yields it.
    for (const DigestKind kind :
         {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256, DigestKind::Sha512})
        if (digestHexLength(kind) == length)
            return kind;
    return std::nullopt;
}

std::optional<DigestKind> kindOfTag(std::string_view tag)
{
    // Tags match exactly and in upper case, so "sha256 (x) = ..." is not a BSD line.
    static const std::array<std::pair<std::string_view, DigestKind>, 4> Tags = {{
        {"MD5", DigestKind::Md5},
        {"SHA1", DigestKind::Sha1},
        {"SHA256", DigestKind::Sha256},
        {"SHA512", DigestKind::Sha512},
    }};
    for (const auto& [name, kind] : Tags)
        if (tag == name)
            return kind;
    return std::nullopt;
}

// The GNU rule: "\\", "\n" and "\r" and nothing else; any other backslash spoils the line.
std::optional<std::string> unescaped(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        // A backslash as the name's last byte has nothing to escape, and the whole line is
        // refused.
        if (i + 1 == name.size())
            return std::nullopt;
        switch (name[++i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// "<hex>  name" or "<hex> *name": the name is everything after the mode character.
std::optional<ChecksumEntry> gnuLine(std::string_view line)
{
    // The first space ends the digest, so names may hold spaces; space + 2 must fit so that the
    // mode character exists.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 2 > line.size())
        return std::nullopt;
    const std::string_view digest = line.substr(0, space);
    const char mode = line[space + 1];
    const std::optional<DigestKind> kind = kindOfLength(digest.size());
    // A BSD line fails here, because its first word, such as SHA256, is not all hex.
    if (!kind || !allHex(digest) || (mode != ' ' && mode != '*'))
        return std::nullopt;
    return ChecksumEntry{*kind, std::string(line.substr(space + 2)), lower(digest), 0};
}

// "SHA256 (name) = <hex>".
std::optional<ChecksumEntry> bsdLine(std::string_view line)
{
    const std::size_t open = line.find(" (");
    // rfind means a name holding ") = " keeps all but the last one. For "MD5 (a) = x", open is 3
    // and close is 6, so the name is the single byte at 5.
    const std::size_t close = line.rfind(") = ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2)
        return std::nullopt;
    const std::optional<DigestKind> kind = kindOfTag(line.substr(0, open));
    const std::string_view digest = line.substr(close + 4);
    if (!kind || digest.size() != digestHexLength(*kind) || !allHex(digest))
        return std::nullopt;
    return ChecksumEntry{*kind, std::string(line.substr(open + 2, close - open - 2)), lower(digest),
                         0};
}

// "name <crc32>", separated by spaces or tabs.
std::optional<ChecksumEntry> sfvLine(std::string_view line)
{
    // Trailing blanks are skipped, and end must be at least 8 so that eight hex digits and one
    // blank fit. For "disc.iso 1a2b3c4d", end is 16, the digest is at 9..16, the blank is at 8 and
    // the name ends at 7.
    const std::size_t end = line.find_last_not_of(" \t");
    if (end == std::string_view::npos || end < 8)
        return std::nullopt;
    const std::string_view digest = line.substr(end - 7, 8);
    const std::size_t nameEnd = line.find_last_not_of(" \t", end - 8);
    if (!allHex(digest) || (line[end - 8] != ' ' && line[end - 8] != '\t') ||
        nameEnd == std::string_view::npos)
        return std::nullopt;
    return ChecksumEntry{DigestKind::Crc32, std::string(line.substr(0, nameEnd + 1)), lower(digest),
                         0};
}

std::optional<ChecksumEntry> entryOf(std::string_view line)
{
    // A leading backslash marks an escaped name; such a line is never taken as SFV.
    const bool escaped = line.starts_with('\\');
    if (escaped)
        line.remove_prefix(1);
    std::optional<ChecksumEntry> entry = gnuLine(line);
    if (!entry)
        entry = bsdLine(line);
    if (!entry && !escaped)
        entry = sfvLine(line);
    if (!entry)
        return std::nullopt;
    if (escaped) {
        std::optional<std::string> name = unescaped(entry->name);
        if (!name)
            return std::nullopt;
        entry->name = std::move(*name);
    }
    // Only one "./" is stripped; any further dot steps are left to checksumTargetPath().
    if (entry->name.starts_with("./"))
        entry->name.erase(0, 2);
    // A name that was only "./" is refused here.
    if (entry->name.empty())
        return std::nullopt;
    return entry;
}

bool endsWithNoCase(std::string_view text, std::string_view end)
{
    // `end` must already be lower case; only the text's tail is lowered.
    return text.size() >= end.size() && lower(text.substr(text.size() - end.size())) == end;
}

}  // namespace

ChecksumListParser::ChecksumListParser(EntrySink entry, MalformedSink malformed)
    : m_entry(std::move(entry)), m_malformed(std::move(malformed))
{}

void ChecksumListParser::add(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (end != std::string_view::npos && m_partial.empty() && !m_tooLong) {
            // A whole line within these bytes: read where it stands.
            endLine(piece);
        } else {
            // Once the pending line would pass MaxLineBytes, its bytes are dropped and only
            // m_tooLong stays, so a runaway line costs no memory; endLine() then reports it as
            // malformed.
            if (!m_tooLong && m_partial.size() + piece.size() > MaxLineBytes) {
                m_tooLong = true;
                m_partial = std::string();
            }
            if (!m_tooLong)
                m_partial.append(piece);
            // No line end yet: the piece stays pending for the next add() or for finish().
            if (end == std::string_view::npos)
                return;
            const std::string line = std::move(m_partial);
            m_partial.clear();
            endLine(line);
        }
        // end is never npos here, so end + 1 steps past the line end.
        bytes.remove_prefix(end + 1);
    }
}

void ChecksumListParser::finish()
{
    // A last line without a line end, or a too-long one, still gets a number and a verdict; a list
    // that ends in a line end adds no extra line.
    if (!m_partial.empty() || m_tooLong) {
        const std::string line = std::move(m_partial);
        m_partial.clear();
        endLine(line);
    }
}

void ChecksumListParser::endLine(std::string_view line)
{
    // Every line is numbered, blank, comment or too long alike, so the numbers reported match the
    // list's own lines.
    ++m_number;
    if (m_tooLong) {
        m_tooLong = false;
        m_malformed(m_number);
        return;
    }
    // Only the first line is checked for the byte-order mark.
    if (m_number == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    // One trailing CR is dropped, so CRLF lists parse like LF ones.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Blank, ';' and '#' lines are skipped without being counted as malformed.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with(';') ||
        line.starts_with('#'))
        return;
    if (std::optional<ChecksumEntry> entry = entryOf(line)) {
        entry->line = m_number;
        m_entry(std::move(*entry));
    } else {
        m_malformed(m_number);
    }
}

ParsedChecksumList parseChecksumList(std::string_view text)
{
    ParsedChecksumList list;
    ChecksumListParser parser(
        [&list](ChecksumEntry&& entry) { list.entries.push_back(std::move(entry)); },
        [&list](int line) { list.malformedLines.push_back(line); });
    parser.add(text);
    parser.finish();
    return list;
}

std::string gnuChecksumLine(std::string_view hex, std::string_view name)
{
    std::string escapedName;
    // The leading backslash is added only when some byte was escaped: the name a\b gives \<hex>
    // a\\b, while a plain name gives the bare GNU line.
    bool escaped = false;
    for (const char c : name) {
        switch (c) {
        case '\\':
            escapedName += "\\\\";
            escaped = true;
            break;
        case '\n':
            escapedName += "\\n";
            escaped = true;
            break;
        case '\r':
            escapedName += "\\r";
            escaped = true;
            break;
        default: escapedName += c;
        }
    }
    std::string line = escaped ? "\\" : "";
    line.append(hex);
    line += "  ";
    line += escapedName;
    line += '\n';
    return line;
}

bool isChecksumListPath(std::string_view path)
{
    static const std::array<std::string_view, 4> RootNames = {"md5sum.txt", "sha1sum.txt",
                                                              "sha256sum.txt", "sha512sum.txt"};
    static const std::array<std::string_view, 4> FolderNames = {"md5sums", "sha1sums", "sha256sums",
                                                                "sha512sums"};
    static const std::array<std::string_view, 5> Extensions = {".md5", ".sha1", ".sha256",
                                                               ".sha512", ".sfv"};
    // Only the backslash separates here, as the path is the listing's drive-letter form.
    const std::size_t slash = path.rfind('\\');
    const std::string name = lower(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    // At the root means exactly one backslash, the one after the drive: "D:\SHA256SUM.TXT" is at
    // the root, "D:\DOCS\SHA256SUM.TXT" is not.
    const bool atRoot = slash != std::string_view::npos && path.find('\\') == slash;
    auto among = [&name](const auto& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Names without an extension, such as SHA256SUMS, count at any depth.
    if ((atRoot && among(RootNames)) || among(FolderNames))
        return true;
    return std::any_of(Extensions.begin(), Extensions.end(), [&name](std::string_view extension) {
        // The name must be longer than the extension, so a file named only ".md5" is not a list.
        return name.size() > extension.size() && endsWithNoCase(name, extension);
    });
}

std::optional<std::string> checksumTargetPath(std::string_view listPath, std::string_view name,
                                              bool* climbsOut)
{
    if (climbsOut)
        *climbsOut = false;
    // rootEnd ends the drive part and folderEnd ends the list's folder; a path with no backslash
    // resolves nothing.
    const std::size_t rootEnd = listPath.find('\\');
    const std::size_t folderEnd = listPath.rfind('\\');
    if (rootEnd == std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> steps;
    auto addSteps = [&steps](std::string_view text) {
        std::size_t start = 0;
        // The test is <= so that the text after the last separator is a step too; empty and "."
        // steps are skipped.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
            const std::string_view step = text.substr(start, end - start);
            if (step == "..") {
                // A ".." with nothing left to climb fails the whole name.
                if (steps.empty())
                    return false;
                steps.pop_back();
            } else if (!step.empty() && step != ".") {
                steps.emplace_back(step);
            }
            start = end + 1;
        }
        return true;
    };
    if (name.empty() || name.ends_with('/') || name.ends_with('\\'))
        return std::nullopt;
    // The list's folder steps come first, so the name's ".." climbs from there; the folder's
    // trailing backslash gives an empty step, which is skipped.
    addSteps(listPath.substr(rootEnd + 1, folderEnd - rootEnd));
    // For "D:\DOCS\SUMS.MD5" and "../A/B.TXT", the steps go DOCS, then empty, then A and B.TXT,
    // giving "D:\A\B.TXT"; "../../X" climbs out.
    if (!addSteps(name)) {
        if (climbsOut)
            *climbsOut = true;
        return std::nullopt;
    }
    // A name that comes back to the root itself, such as "A/.." in a root list, names no file and
    // is not counted as climbing out.
    if (steps.empty())
        return std::nullopt;
    std::string path(listPath.substr(0, rootEnd + 1));
    for (std::size_t i = 0; i < steps.size(); ++i)
        path += (i == 0 ? "" : "\\") + steps[i];
    return path;
}

}  // namespace velloran
