#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/ListedFile.h"
#include "model/RunRecord.h"
#include "platform/Digest.h"
#include "platform/FileServices.h"

namespace velloran {

// What the disc's checksum lists expect of its files, gathered before the files are read.
class ChecksumBook {
public:
    struct Expected {
        DigestKind kind;
        std::string digest;  // lower-case hex
        std::size_t list;    // index into the run record's checksumLists
    };

    // A list larger than this is not read: no list of a disc's files comes near it.
    static constexpr std::int64_t MaxListBytes = std::int64_t{64} * 1024 * 1024;

    struct Sources {
        std::string discRoot;   // "D:\"
        bool discLists = true;  // the lists the disc carries, found by their names
        std::string userList;   // a list the user gave (a drive-letter path), or ""
    };
    using Note = std::function<void(const std::string&)>;

    // Reads the user's list, then each list among `files`, through `reader` (open, read, close),
    // one after another, and records them in `record.checksumLists`. A list that cannot be read or
    // parsed, a line that cannot be parsed and a file a list names that is not among `files` each
    // become a line given to `note`; the rest of the lists stand. An abort or a close of the run
    // (OperationAbandoned) leaves it at once.
    void gather(const std::vector<ListedFile>& files, DiscReader& reader, const Sources& sources,
                RunRecord& record, const Note& note);

    // What the lists expect of `path`; empty when no list names it.
    const std::vector<Expected>& expectedFor(const std::string& path) const;

private:
    // namesFrom: the path whose folder the list's names are relative to.
    // size: the list's, when the listing knows it; else it is asked first.
    void addList(DiscReader& reader, const std::string& listPath, std::optional<std::int64_t> size,
                 const std::string& namesFrom, RunRecord& record, const Note& note);

    std::unordered_set<std::string> m_onDisc;
    std::unordered_map<std::string, std::vector<Expected>> m_expected;
};

}  // namespace velloran
