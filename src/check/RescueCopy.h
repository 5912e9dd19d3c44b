#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/RangeMap.h"
#include "model/RescueRecord.h"
#include "model/RunRecord.h"
#include "model/Settings.h"
#include "platform/FileServices.h"

namespace velloran {

// The two steps of rescue mode. Both read rescueMode and rescueFolder afresh at each use and do
// nothing while rescue mode is off or no rescue folder is set. They write only through the rescue
// folder opened for the run, and only into the folder that was accepted (rescueIdentity).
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
        // discLabel: the disc of the run; a folder that holds another disc's rescue is not
        // written to.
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
    struct MappedOutcome {
        RescueState state = RescueState::None;
        std::string note;  // Partial: the map's name; NotCopied: why
    };
    // After the file's reading: a copy read whole is placed as a whole copy; one with bytes
    // missing is placed with its map beside it, unless an earlier file has its name (that one is
    // kept); one of which nothing was read is dropped. An earlier partial copy filled in place
    // gets the new map, or loses its map once it is whole. Throws PlatformError on failure.
    MappedOutcome finishMappedCopy(MappedCopy& copy, const RangeMap& map);

    // After the run's copies: writes the rescue folder's checksum list, SHA-256 in the GNU form,
    // so that `sha256sum -c` passes there. It holds this run's whole copies and keeps the rows
    // of an earlier run's list whose files are still there and were not copied again. Its name
    // is SHA256SUMS unless the disc's root has an entry of that name (any letter case):
    // `rootNames`. Returns the name written; nothing when there was nothing to list. Throws
    // PlatformError when it cannot be written.
    std::optional<std::string> writeChecksumList(const std::vector<std::string>& rootNames);

    // Last: the record that lets a later run of the same disc into the folder (its label, and
    // every name the runs wrote at the top that is still there). Throws PlatformError when it
    // cannot be written.
    void writeRecord(const std::vector<std::string>& rootNames);

    // Why the run writes nothing into the accepted folder although it could be opened: it holds
    // another disc's rescue. Nothing otherwise.
    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    // The folder and identity that were tried, and the failure code when the open failed.
    struct Opened {
        std::string folder;
        FolderIdentity identity;
        int failure = 0;
    };

    bool active() const;
    void writeMap(const MappedCopy& copy, const RangeMap& map);
    // Adds a copy completed in place to the rescue folder's checksum list.
    void listCompletedCopy(const MappedCopy& copy);
    // The map at `mapPath` when the program wrote it; nothing for anything else, or nothing.
    std::optional<std::string> readOwnMap(const std::string& mapPath);
    // Removes the map at `mapPath` when the program wrote it: its copy stands whole beside it.
    void removeOwnMap(const std::string& mapPath);
    MappedOutcome finishEarlierCopy(MappedCopy& copy, const RangeMap& map, bool whole);
    // Opens the accepted rescue folder unless the run already tried that one: once per run, or
    // again after another folder was accepted during the run, and reads an earlier run's record
    // there. Never throws.
    void beginRun(const std::string& discLabel);
    void readEarlierRecord(const std::string& discLabel);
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
};

}  // namespace velloran
