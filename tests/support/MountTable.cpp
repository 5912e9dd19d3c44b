/*
 * Reads /proc/self/mountinfo into MountEntry records and filters that snapshot, either to mounts
 * at or below a folder or to mounts missing from an earlier snapshot. Each call re-reads the file,
 * and escapes are decoded first, so results compare against plain paths.
 */
#include "support/MountTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velloran::test {
namespace {

// A backslash and three octal digits, the first at most 3 so the value fits a byte, become that
// byte: in a\040b the digits give 0*64 + 4*8 + 0 = 32, a space.
std::string decodeOctalEscapes(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isUnder(const std::string& mountPoint, const std::string& dir)
{
    if (mountPoint == dir)
        return true;
    // The added slash keeps /t/ab from counting as under /t/a, while /t/a/b does.
    std::string prefix = dir.ends_with('/') ? dir : dir + '/';
    return mountPoint.starts_with(prefix);
}

}  // namespace

std::vector<MountEntry> readMountTable()
{
    std::vector<MountEntry> entries;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        MountEntry entry;
        std::string parent, device, root, mountPoint, options, word;
        if (!(fields >> entry.id >> parent >> device >> root >> mountPoint >> options))
            continue;
        // Optional fields vary in number, so words are skipped up to the lone "-" that comes
        // before the type.
        while (fields >> word && word != "-") {
        }
        std::string fsType, source;
        fields >> fsType >> source;
        entry.mountPoint = decodeOctalEscapes(mountPoint);
        entry.fsType = decodeOctalEscapes(fsType);
        entry.source = decodeOctalEscapes(source);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> mountsUnder(const std::filesystem::path& dir)
{
    std::vector<MountEntry> found;
    for (MountEntry& entry : readMountTable()) {
        if (isUnder(entry.mountPoint, dir.string()))
            found.push_back(std::move(entry));
    }
    return found;
}

std::vector<MountEntry> mountsAddedSince(const std::vector<MountEntry>& before)
{
    std::vector<MountEntry> added;
    for (MountEntry& entry : readMountTable()) {
        // An entry is known only when both id and mount point match; an id seen on a new mount
        // point counts as added.
        bool known = std::any_of(before.begin(), before.end(), [&](const MountEntry& b) {
            return b.id == entry.id && b.mountPoint == entry.mountPoint;
        });
        if (!known)
            added.push_back(std::move(entry));
    }
    return added;
}

}  // namespace velloran::test
