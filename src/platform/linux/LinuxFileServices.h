#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/DriveMap.h"
#include "platform/linux/DriveSource.h"
#include "platform/linux/LinuxDigests.h"
#include "platform/linux/LinuxDiscReader.h"
#include "platform/linux/LinuxRescueTarget.h"
#include "platform/linux/VolumeDiscReader.h"

namespace velloran {

// How a drive's disc is read: through its block device or its image file, sector by sector and
// with the volume's own tree, or through the file system mounted from it.
enum class ReadThrough { FileSystem, Device, Image };

struct DriveReading {
    ReadThrough through = ReadThrough::FileSystem;
    std::string source;  // the device or image read, "" for the file system
};

// The file services on Linux. Drive-letter paths go through the DriveMap: drives() binds the
// drives not yet bound to letters (as does the first use), and every use resolves a letter to
// its drive's current mount, read again whenever the source says the mounts changed, so a disc
// inserted or changed since the drive list was made is the one read. Failure codes are errno
// values. Only regular files and real folders are ever listed or opened; links, devices, FIFOs
// and sockets are neither listed nor opened nor followed. In a listing, an entry whose name holds a
// backslash (EILSEQ) or that cannot be examined fails alone.
//
// A disc whose block device can be opened for reading (mounted or not), and a disc image named
// as a drive of its own, are read sector by sector (VolumeDiscReader over LinuxSectorSource);
// any other disc through its mounted file system.
//
// The catalogue's operations, listFolder() and fileSize() may run on any thread beside the disc
// reader's and the rescue target's (each of those on one thread at a time): the drive map is
// shared under a lock, held for no disc access. newDiscReader() and newRescueTarget() give a run
// an open file and a rescue folder of its own (LinuxDiscReader, LinuxRescueTarget); the services
// must outlive them. Their own reader and target are of the same kind.
class LinuxFileServices final : public FileServices {
public:
    // What a drive's volume label is read with (VolumeLabel.h); tests hold it up.
    using LabelProbe = std::function<std::string(const OpticalDrive&)>;
    explicit LinuxFileServices(DriveSource& source, LabelProbe labelOf = {});
    LinuxFileServices(const LinuxFileServices&) = delete;
    LinuxFileServices& operator=(const LinuxFileServices&) = delete;

    FolderListing listFolder(const std::string& folder) override;
    std::string volumeLabel(const std::string& root) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override;
    void read(std::int64_t offset, char* buffer, std::int32_t count) override;
    void close() override;
    std::optional<std::int64_t> modifiedTime() override;
    std::optional<std::int64_t> openSize() override;
    std::vector<DriveInfo> drives() override;
    std::vector<std::string> filesInFolder(const std::string& folder) override;
    std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override;
    FolderIdentity folderIdentity(const std::string& folder) override;
    void openRescueFolder(const std::string& folder, const FolderIdentity& accepted) override;
    void closeRescueFolder() override;
    void createFolder(const std::string& folder) override;
    void copyFile(const std::string& source, const std::string& destFolder, bool overwrite,
                  Digest* written) override;
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t size, bool overwrite) override;
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t size) override;
    std::optional<std::string> readFile(const std::string& path, std::size_t limit) override;
    std::optional<EntryKind> entryAt(const std::string& path) override;
    void writeFile(const std::string& path, const std::string& content) override;
    void appendFile(const std::string& path, const std::string& content) override;
    void removeFile(const std::string& path) override;
    void digestFile(const std::string& path, Digest& digest) override;
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string currentFolder(char letter) override;
    // The image's volume is read here, once: a file that holds none gets no letter.
    std::optional<std::string> openImage(const std::string& file) override;
    std::unique_ptr<DiscReader> newDiscReader() override;
    std::unique_ptr<RescueTarget> newRescueTarget() override;
    const DigestMaker* digests() const override { return &m_digests; }

    // Where the drive `letter` leads now: its optical drive or disc image as last seen, or nothing
    // for C: and for a letter bound to no drive present. For reports and the command line.
    std::optional<OpticalDrive> opticalDrive(char letter);

    // The Linux path of a drive path as its drive is mounted now, under the map's lock.
    std::string linuxPath(const std::string& drivePath);

    // How the drive of `drivePath` is read now; the file system for C: and for a path that names
    // no drive (which then fails where it is used).
    DriveReading readingOf(const std::string& drivePath);
    // A reader of the disc `reading` names, for the drive of `drivePath`. With `fresh`, the volume
    // is read from the disc at its first use (a run's reader); otherwise the volume last read from
    // that disc serves, if any.
    std::unique_ptr<VolumeDiscReader> volumeReader(const std::string& drivePath,
                                                   const DriveReading& reading, bool fresh);

    // The volume last read from the device or image `source`; null when none was.
    std::shared_ptr<const DiscVolume> lastVolume(const std::string& source);

private:
    // Under m_mapMutex.
    const DriveMap& map();
    const DriveMap& drivesNow(bool bindNew);

    FolderListing listMounted(const std::string& folder);
    // Throws ENODEV for an unknown drive, ENOMEDIUM for one without a disc.
    void requireDisc(const std::string& root);

    LabelProbe m_labelOf;
    // The volume last read from each disc source, for the readers that come after a run's.
    std::mutex m_volumesMutex;
    std::map<std::string, std::shared_ptr<const DiscVolume>> m_volumes;
    std::mutex m_mapMutex;
    DriveSource& m_source;  // guarded by m_mapMutex
    DriveMap m_map;         // guarded by m_mapMutex
    // The disc images opened as drives of their own, after the source's drives.
    std::vector<OpticalDrive> m_images;  // guarded by m_mapMutex
    bool m_mapBuilt = false;
    LinuxDiscReader m_reader{*this};
    LinuxRescueTarget m_rescueTarget{*this};
    LinuxDigests m_digests;
};

}  // namespace velloran
