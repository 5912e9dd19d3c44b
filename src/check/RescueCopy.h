#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ListedFile.h"
#include "model/RangeMap.h"
#include "model/RescueRecord.h"
#include "model/RunRecord.h"
#include "model/Settings.h"
#include "platform/FileServices.h"

namespace velloran {

// The two steps of rescue mode. Both read rescueMode and rescueFolder afresh at each use and do
// nothing while rescue mode is off or no rescue folder is set. They write only through the rescue
// folder opened for the run, and only into the folder that was accepted (rescueIdentity). The
// folder's record and checksum list are kept true from before the first copy on, so that a run
// ended at any moment (a stop, a kill, a read that never returns) leaves a folder the next run of
// the disc is let into and completes.
class RescueCopy {
public:
    // digests: the platform's checksums; with them, each run writes a SHA256SUMS of its whole
    // copies at the rescue folder's top.
    RescueCopy(const Settings& settings, RescueTarget& files, const DigestMaker* digests = nullptr);

    RescueCopy(const RescueCopy&) = delete;
    RescueCopy& operator=(const RescueCopy&) = delete;

    // Holds the rescue folder open for one run, from before the listing to the run's end,
    // however it ends.
    class RunScope {
    public:
        // discLabel: the disc of the run; a folder that holds another disc's rescue, or that
        // another run holds, is not written to.
        RunScope(RescueCopy& rescue, const std::string& discLabel) : m_rescue(rescue)
        {
            m_rescue.beginRun(discLabel);
        }
        ~RunScope() { m_rescue.endRun(); }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        RescueCopy& m_rescue;
    };

    // Creates the mirrored folder of a just-queued subfolder ("D:\a\b\" -> rescueFolder + "a\b\").
    // Throws PlatformError when the folder cannot be created (in map mode: unless a real folder
    // is there already), or the rescue folder not opened.
    void mirrorFolder(const std::string& subfolderPath);

    // After the listing, before the first copy: refuses a folder that holds the rescue of another
    // disc (its label and `listing` tell the disc), else writes the record naming every name the
    // run may write at the folder's top, and the checksum list without the rows of the copies the
    // run may replace. `files`: the listed files; `rootNames`: the names the disc's root takes.
    // Never throws: a record that cannot be written refuses the folder, as the next run would.
    void beginCopies(const std::vector<ListedFile>& files, const DiscListing& listing,
                     const std::vector<std::string>& rootNames);

    // Copies a checked file into its mirrored folder. A map an earlier partial copy left beside
    // it goes: the copy is whole now. `siblings`: the names in the file's folder on the disc, as
    // for startMappedCopy(). Throws PlatformError when it fails, or the rescue folder could not
    // be opened.
    void copyCheckedFile(const std::string& filePath, const FoldedNames& siblings);

    // Map mode: the copy of a file written from the check's own reads, so that a damaged disc is
    // read once. Good bytes are written as they are read; what could not be read stays zeros.
    class MappedCopy {
    public:
        // `count` bytes of the file at `offset`, read good. Throws PlatformError when the write
        // fails (the copy is then dropped), OperationAbandoned when it was cancelled.
        void write(std::int64_t offset, const char* data, std::int32_t count);
        // A later pass over an earlier partial copy: its map, whose read ranges are not read
        // again. Null for a new copy.
        const RangeMap* earlierMap() const { return m_earlier ? &*m_earlier : nullptr; }

    private:
        friend class RescueCopy;
        std::unique_ptr<CopyWriter> m_writer;
        std::optional<RangeMap> m_earlier;  // the copy is then written in place
        std::unique_ptr<Digest> m_digest;   // of the bytes written, while they come in order
        std::int64_t m_digestAt = 0;
        bool m_inOrder = true;
        std::string m_path;      // of the copy, inside the rescue folder
        std::string m_relative;  // of the disc's file, from its root
        std::string m_mapName;
        bool m_replaces = false;  // an earlier file has the copy's name
        std::string m_discPath;
        std::optional<std::int64_t> m_modified;  // of the disc's file, where the reader tells it
        std::string m_keptWhy;                   // why an earlier partial copy cannot be continued
    };
    // Starts the copy of `filePath`, `size` bytes, last modified at `modified` (seconds since
    // 1970), before its reading. `siblings`: the names in the file's folder on the disc, which its
    // map's name must not take. Nothing while rescue is off. Where an earlier partial copy of the
    // file is (our map beside it, of a file of that size and time), the copy fills its gaps in
    // place: earlierMap() tells what not to read again. Any
    // other copy with a map beside it is kept as it is: the copy then writes nothing. Throws
    // PlatformError when the copy cannot be started.
    std::unique_ptr<MappedCopy> startMappedCopy(const std::string& filePath, std::int64_t size,
                                                std::optional<std::int64_t> modified,
                                                const FoldedNames& siblings);
    // Digests by kind, lower-case hex.
    using Digests = std::vector<std::pair<DigestKind, std::string>>;
    struct MappedOutcome {
        RescueState state = RescueState::None;
        std::string note;  // Partial: the map's name; NotCopied: why
        // The file was read whole, but its copy is still the earlier partial one.
        bool stillPartial = false;
        // The copy, completed in place, differs from what the disc's lists expect: `readBack`
        // holds its digests of the kinds they give.
        bool differs = false;
        Digests readBack{};
    };
    // After the file's reading: a copy read whole is placed as a whole copy; one with bytes
    // missing is placed with its map beside it, unless an earlier file has its name (that one is
    // kept); one of which nothing was read is dropped. An earlier partial copy filled in place
    // gets the new map, or loses its map once it is whole. `expected`: the disc's lists' digests
    // of the file, where this pass did not read all of it; a copy completed in place is read
    // back and held to them, since its earlier map was taken on trust. One that differs is not
    // listed and gets a map that asks for all of it again. Throws PlatformError on failure.
    MappedOutcome finishMappedCopy(MappedCopy& copy, const RangeMap& map,
                                   const Digests& expected = {});

    // After the run's copies: writes the rescue folder's checksum list, SHA-256 in the GNU form,
    // so that `sha256sum -c` passes there. It holds this run's whole copies and keeps the rows
    // of an earlier run's list whose files are still there and were not copied again. Its name
    // is SHA256SUMS unless the disc's root has an entry of that name (any letter case). Returns
    // the name written; nothing when there was nothing to list, or no copy could be made (no
    // beginCopies()). Throws PlatformError when it cannot be written. Until then the list holds
    // the rows of the copies as they were made.
    std::optional<std::string> writeChecksumList();

    // Last: the record that lets a later run of the same disc into the folder (its label and
    // listing, and every name the runs wrote at the top that is still there). Throws
    // PlatformError when it cannot be written.
    void writeRecord();

    // Why the run writes nothing into the accepted folder although it was found: it holds
    // another disc's rescue, another run holds it, or its record cannot be written. Nothing
    // otherwise. The window's text, and the command line's (English).
    const std::optional<std::string>& refusal() const { return m_refusal; }
    const std::string& refusalReason() const { return m_refusalReason; }

private:
    // The folder and identity that were tried, and the failure code when the open failed.
    struct Opened {
        std::string folder;
        FolderIdentity identity;
        int failure = 0;
        bool inUse = false;  // the failure: another run holds it
    };

    bool active() const;
    void writeMap(const MappedCopy& copy, const RangeMap& map);
    // The digests of a copy completed in place, read back from the rescue folder: SHA-256 and
    // the kinds `expected` gives. Empty without digests, or when it cannot be read.
    Digests readBack(const MappedCopy& copy, const Digests& expected);
    // The map at `mapPath` when the program wrote it; nothing for anything else, or nothing.
    std::optional<std::string> readOwnMap(const std::string& mapPath);
    // Removes the map at `mapPath` when the program wrote it: its copy stands whole beside it.
    void removeOwnMap(const std::string& mapPath);
    MappedOutcome finishEarlierCopy(MappedCopy& copy, const RangeMap& map, bool whole,
                                    const Digests& expected);
    // Opens the accepted rescue folder unless the run already tried that one: once per run, or
    // again after another folder was accepted during the run, and reads an earlier run's record
    // there. Never throws.
    void beginRun(const std::string& discLabel);
    void readEarlierRecord(const std::string& discLabel);
    void refuse(std::string text, std::string reason);
    void refuseOtherDisc();
    // The up-front bookkeeping of beginCopies() in the folder open now.
    void prepareFolder();
    // Adds the row of a whole copy to the folder's checksum list at once.
    void listCopy(const std::string& relative, const std::string& hex);
    // Whether `path` (inside the open rescue folder) is a regular file.
    bool isFileInside(const std::string& path);
    void endRun() noexcept;
    // Throws the open's failure when the rescue folder could not be opened. Returns the folder
    // it holds open, read once with its identity, for the paths of the step that asked.
    const std::string& ensureOpen();

    const Settings& m_settings;
    RescueTarget& m_files;
    const DigestMaker* m_digests;
    std::optional<Opened> m_opened;
    // The run's whole copies: path inside the rescue folder ("/" separating) -> SHA-256.
    std::map<std::string, std::string> m_copied;
    // The names this run wrote at the folder's top: its copies there and its list.
    std::vector<std::string> m_topNames;
    std::string m_discLabel;
    // The record an earlier run left, and its name; none in a folder the runs had not used.
    std::optional<RescueRecord> m_earlier;
    std::string m_recordName;
    std::optional<std::string> m_refusal;
    std::string m_refusalReason;

    // What beginCopies() was given, for a folder accepted during the run.
    bool m_begun = false;
    std::vector<std::string> m_mayWriteAtTop;  // root files and their maps' names
    std::vector<std::string> m_listedPaths;    // as the checksum list names them
    DiscListing m_listing;
    std::vector<std::string> m_rootNames;
    // The checksum list's name, once it was written without the rows this run may replace;
    // "" until then, or without checksums. The rows it held before, kept for the run's end.
    std::string m_listName;
    std::map<std::string, std::string> m_earlierRows;
};

}  // namespace velloran
