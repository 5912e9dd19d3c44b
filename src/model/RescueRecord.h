#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velloran {

// The program's own files at a rescue folder's top, beside the copies of the disc's root files.
// Each takes its base name unless an entry of the disc's root has it (letter case aside: a FAT
// stick does not tell them apart), then base.velloran, base.velloran-2, ...
inline constexpr std::string_view RescueRecordBase = "velloran-rescue.txt";
inline constexpr std::string_view RescueChecksumListBase = "SHA256SUMS";
inline constexpr int MaxOwnNameTries = 10;
// A partial copy's map is named after it: "photo.jpg" has "photo.jpg.map", unless the disc's
// folder has an entry of that name (then "photo.jpg.map.velloran", ...).
inline constexpr std::string_view PartialMapSuffix = ".map";

// The `n`-th name (from 0) one of the program's own files may take.
std::string ownFileName(std::string_view base, int n);
// The first of those that no name of `rootNames` takes.
std::string freeOwnFileName(std::string_view base, const std::vector<std::string>& rootNames);

// The names of a folder, letter case aside, gathered once for many look-ups: a copy's map takes
// its name among the names of its file's folder, file after file.
class FoldedNames {
public:
    void add(std::string_view name);
    bool contains(std::string_view name) const;

private:
    std::unordered_set<std::string> m_names;
};
// The first own name of `base` that none of `taken` takes.
std::string freeOwnFileNameAmong(std::string_view base, const FoldedNames& taken);

// What the listing of a disc came to: with its label, what tells one disc from another until the
// disc's own volume identity is read.
struct DiscListing {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // The disc's own volume identity (identifier, creation time, size in sectors) where the run
    // read the disc sector by sector; "" for a disc read through its file system.
    std::string volume{};
    friend bool operator==(const DiscListing&, const DiscListing&) = default;
};

// What a rescue run leaves at the folder's top, so that a later run of the same disc is let into
// the folder: the disc's label and listing, and every name the runs wrote there (top-level copies
// and the program's own files, the record itself included). Written before the first copy and
// naming every name the run may write there, so that a run ended at any moment leaves a folder
// the next run of the disc is let into.
struct RescueRecord {
    std::string label;
    std::vector<std::string> names;
    // Nothing in a record an older version wrote: the label alone tells the disc then.
    std::optional<DiscListing> listing{};
};

// Whether the disc of `label`, listed as `listing`, is the one whose rescue `record` describes:
// by the volume identity alone where both runs read it, else by the label and the counts.
bool sameDisc(const RescueRecord& record, const std::string& label, const DiscListing& listing);

inline constexpr std::size_t MaxRescueRecordBytes = std::size_t{16} << 20;

std::string formatRescueRecord(const RescueRecord& record);
// Nothing unless `text` is a record; lines it does not know are passed over.
std::optional<RescueRecord> parseRescueRecord(std::string_view text);

// The names the top of the rescue folder holds that are not folders, as the platform lists them.
// Whether they are exactly an earlier rescue's: each one named by `record`.
bool onlyEarlierRescue(const std::vector<std::string>& topFileNames, const RescueRecord& record);

}  // namespace velloran
