#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/ChecksumList.h"
#include "model/ListedFile.h"
#include "model/RunRecord.h"
#include "platform/Digest.h"

namespace velloran {

// A checksum list's lines of one kind of trouble: how many, and the first.
struct ChecksumListLines {
    std::int64_t count = 0;
    int first = 0;
    void add(int line)
    {
        if (count++ == 0)
            first = line;
    }
};

// The list a ChecksumBook is being fed, and what its lines came to so far.
struct ChecksumBookList {
    std::string path;
    std::string namesFrom;
    std::size_t index = 0;
    ChecksumListRecord summary;
    ChecksumListLines malformed;
    ChecksumListLines outside;
    ChecksumListLines repeated;
    std::vector<std::string> missingNamed;  // the first few
};

// What the disc's checksum lists expect of its files, gathered before the files are read. A list
// is fed as it is read, piece by piece, and only what it says of the files on the disc is kept:
// the book costs memory by the disc's files, not by the lists' lines.
class ChecksumBook {
public:
    struct Expected {
        DigestKind kind;
        std::string digest;  // lower-case hex
        std::size_t list;    // index into the run record's checksumLists
    };

    // A larger list is not read. The longest honest one, a line for each of the 100,000 files the
    // listing takes, each a SHA-512 digest and a 500-byte path, is about 60 MiB.
    static constexpr std::int64_t MaxListBytes = std::int64_t{64} * 1024 * 1024;
    // All the lists together give a file at most this many digests (every kind from a few lists);
    // a line past it, one name given over and over, is not used.
    static constexpr std::size_t MaxDigestsPerFile = 16;
    // A list's files missing from the disc are named one line each up to this many; the rest are
    // counted in one line, so that the other errors never grow by a list's length.
    static constexpr std::int64_t MaxMissingNamed = 100;

    using Note = std::function<void(const std::string&)>;

    // Before the lists: the files on the disc, the only ones whose digests are kept.
    void start(const std::vector<ListedFile>& files);

    // One list: `namesFrom` is the path whose folder its names are relative to; `index` is where
    // it will stand in the run record's checksumLists. Its bytes follow in order through add().
    void beginList(const std::string& listPath, const std::string& namesFrom, std::size_t index);
    void add(std::string_view bytes);
    // The list's end: its counts go to `record.checksumLists` unless no line names a file. Lines
    // that cannot be used and files missing from the disc become a few lines given to `note`.
    void endList(RunRecord& record, const Note& note);
    // The list was not read to its end: nothing of it stands.
    void dropList();

    // What the lists expect of `path`; empty when no list names it.
    const std::vector<Expected>& expectedFor(const std::string& path) const;

private:
    using List = ChecksumBookList;
    void take(ChecksumEntry&& entry);
    void dropListEntries(std::size_t index);

    // Every file on the disc, with what the lists expect of it.
    std::unordered_map<std::string, std::vector<Expected>> m_files;
    std::optional<List> m_list;
    std::optional<ChecksumListParser> m_parser;
};

}  // namespace velloran
