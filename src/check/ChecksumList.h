#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Digest.h"

namespace velloran {

// One line of a checksum list that names a file.
struct ChecksumEntry {
    DigestKind kind = DigestKind::Md5;
    std::string name;      // as the list names it, unescaped, relative to the list's folder
    std::string expected;  // lower-case hex
    int line = 0;          // counted from 1
};

struct ParsedChecksumList {
    std::vector<ChecksumEntry> entries;
    std::vector<int> malformedLines;
};

// Reads the three forms a list's lines take, each recognised by its content, so one list may mix
// them: the GNU form ("<hex>  name", "<hex> *name"), the BSD tag form ("SHA256 (name) = <hex>"),
// and SFV ("name <crc32>"). A line starting with a backslash has "\\", "\n" and "\r" escaped in
// its name; any other line is taken as it stands. CRLF line ends and a UTF-8 byte-order mark are
// accepted; blank lines and comments (";" as SFV has them, "#" as md5sum -c takes them) are
// skipped. The bytes come piece by piece, as a list is read, and no more than one line of them is
// kept: a list costs no memory by its length.
class ChecksumListParser {
public:
    // A longer line is none of a list's (the longest digest and the longest path a file system
    // takes come nowhere near): it is malformed, and its bytes are not kept.
    static constexpr std::size_t MaxLineBytes = std::size_t{16} * 1024;

    using EntrySink = std::function<void(ChecksumEntry&&)>;
    using MalformedSink = std::function<void(int line)>;
    ChecksumListParser(EntrySink entry, MalformedSink malformed);

    void add(std::string_view bytes);
    // After the last bytes: a last line without its line end counts too.
    void finish();

private:
    void endLine(std::string_view line);

    EntrySink m_entry;
    MalformedSink m_malformed;
    std::string m_partial;
    bool m_tooLong = false;
    int m_number = 0;
};

// A whole list at once.
ParsedChecksumList parseChecksumList(std::string_view text);

// One line of a list in the GNU form, "<hex>  name\n". A name holding "\\", "\n" or "\r" has
// them escaped and its line starts with a backslash, so the GNU tools read the name back exactly.
std::string gnuChecksumLine(std::string_view hex, std::string_view name);

// Whether a file of the disc is a checksum list by its name: at the root, the lists Linux
// distributions carry (md5sum.txt, sha256sum.txt, ...); at any depth, MD5SUMS, SHA256SUMS, ...
// and *.md5, *.sha1, *.sha256, *.sha512, *.sfv. Letter case does not matter (a disc without long
// names has upper case).
// path: the file's drive-letter path ("D:\DOCS\FILES.MD5").
bool isChecksumListPath(std::string_view path);

// The drive-letter path of the file a list names: the name is relative to the list's own folder,
// "/" and "\" both separate, "./" and "." steps are dropped, ".." climbs. Nothing for an empty
// name, a name that ends in a separator, or one that climbs above the disc's root; `climbsOut`,
// when given, tells the last apart.
std::optional<std::string> checksumTargetPath(std::string_view listPath, std::string_view name,
                                              bool* climbsOut = nullptr);

}  // namespace velloran
