#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ListedFile.h"
#include "model/RangeMap.h"

namespace velloran {

// What a file's check came to. A file's result is its first failure, if any. SizeChanged: the file
// was written to while it was read, so what was read is of no one version of it.
enum class FileResult {
    NotReached,
    Ok,
    OpenError,
    ReadError,
    OtherError,
    ChecksumMismatch,
    SizeChanged
};

// What the disc's checksum lists say of a file's bytes as the check read them.
enum class Verification {
    NotListed,      // in no list (the lists themselves included)
    Matches,        // every digest a list gives agrees
    Mismatch,       // read without error, and a digest differs
    NotVerifiable,  // a failure (or an abort) left no digest
};

// One digest a list gives for a file, and what the file's bytes came to.
struct DigestRecord {
    std::string algorithm;  // "SHA-256"
    std::string expected;   // lower-case hex
    std::string actual;     // "" when the bytes left none
    std::string list;       // the list's drive-letter path
};

// A checksum list used by the run, and how its entries came out.
struct ChecksumListRecord {
    std::string path;
    std::int64_t entries = 0;
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t notVerifiable = 0;
    std::int64_t missing = 0;  // naming a file that is not on the disc
};

// How a run ended. The first that applies, in this order: Aborted or TimeLimit, LimitReached,
// Errors, OtherErrors, SkippedEntries, Normal; the record's counts tell the rest.
enum class RunEnd {
    Running,
    Normal,          // every file of the disc was listed and read, and nothing else went wrong
    Errors,          // every file's turn ran and failures of files were recorded
    OtherErrors,     // the listing met failures beyond single entries (a folder, a size, ...)
    SkippedEntries,  // entries that could not be listed were left out, and nothing else failed
    LimitReached,    // the file or folder limit ended the listing: the rest was never listed
    Aborted,         // the abort button (or Ctrl+C on the command line) ended it
    TimeLimit,       // the run's time limit ended it, as an abort would
    Cancelled,       // the window went away during the run
};

enum class ListingLimit { None, Files, Folders };

// A line of the other-errors box, as a report keeps it.
struct OtherError {
    std::string line;  // without its line break
    // The full path of the entry the failure left out of the listing ("D:\a\b" for a file,
    // "D:\a\b\" for a folder); "" when it left out no single entry.
    std::string skippedEntry;
};

// One row of errorList: a failure of the run against a file.
struct RecordedFailure {
    std::int32_t number = 0;      // the row's number, the error count after it
    std::int32_t fileNumber = 0;  // the listed file it names, from 1; 0 for none
    FileResult kind = FileResult::OtherError;
    int code = 0;
    // The failed block's nominal range (both bytes included); read errors only.
    std::int64_t firstByte = -1;
    std::int64_t lastByte = -1;
    std::string message;  // as errorList shows it
};

// Reads of a file slower than the run's slow limit, one after another (both bytes included).
struct SlowRange {
    std::int64_t firstByte = 0;
    std::int64_t lastByte = 0;
    double slowestSeconds = 0;  // the slowest read within it
};

// What rescue mode made of a file: a whole copy, a copy with a map of its missing ranges beside
// it, or none.
enum class RescueState { None, Copied, Partial, NotCopied };

struct FileRecord {
    ListedFile file;
    bool checked = false;   // its turn ran to its end: it has its row in checkedList
    int firstFailure = -1;  // index into RunRecord::failures, -1 when none
    Verification verification = Verification::NotListed;
    std::vector<DigestRecord> digests{};  // what the lists give for it, in the lists' order
    // Its slowest read in seconds; nullopt when nothing of it was read.
    std::optional<double> slowestRead{};
    std::vector<SlowRange> slowRanges{};
    // Map mode: what reading each sector of it came to, once its reading began.
    std::optional<RangeMap> map{};
    // Map mode with rescue mode: what became of its copy.
    RescueState rescue = RescueState::None;
    // Partial: the name of the map beside the copy; NotCopied: why, in a few words.
    std::string rescueNote{};
};

// What a person asks of a file in map mode: whole, partly there, lost, or never looked at; or
// read whole but with bytes other than its checksum list gives.
enum class FileState { Ok, Partial, Failed, NotReached, Mismatch };

// The structured result of one check run, filled by the logic as the run goes, from which a
// report is written; the views show the same facts.
struct RunRecord {
    std::string discRoot;   // "D:\"
    std::string discLabel;  // as the drive list showed it when the drive was chosen
    std::int32_t blockSize = 0;
    // A read that takes longer than this many seconds is slow.
    double slowLimit = 0;
    bool rescueMode = false;
    bool mapMode = false;
    std::int32_t retries = 0;
    std::string rescueFolder;
    // The name of the checksum list of the copies the run wrote at the rescue folder's top; ""
    // when it wrote none.
    std::string rescueChecksumList;
    // Why the run wrote nothing into its rescue folder, in a sentence (the folder is in use, or
    // holds another disc's rescue); "" when it was not refused.
    std::string rescueRefusal;
    std::chrono::system_clock::time_point started{};
    std::chrono::system_clock::time_point ended{};
    RunEnd end = RunEnd::Running;
    ListingLimit limit = ListingLimit::None;
    // The first file or folder the limit kept from the listing; "" when none.
    std::string firstNotListed;
    std::vector<FileRecord> files;  // every listed file, in listing order
    std::vector<RecordedFailure> failures;
    // The other-errors box's entries: the listing's lines and the notes of the preparation. A
    // folder that cannot be listed at all has two lines in the box, one per pass, and one here.
    std::vector<OtherError> otherErrors;
    // The checksum lists read before the files, in listing order.
    std::vector<ChecksumListRecord> checksumLists;

    FileResult resultOf(const FileRecord& file) const
    {
        if (file.firstFailure >= 0)
            return failures[static_cast<std::size_t>(file.firstFailure)].kind;
        return file.checked ? FileResult::Ok : FileResult::NotReached;
    }
    FileState stateOf(const FileRecord& file) const;
};

}  // namespace velloran
