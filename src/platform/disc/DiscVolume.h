#pragma once

#include "platform/disc/SectorSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloran {

struct DiscExtent {
    std::int64_t firstSector = 0;
    std::int64_t sectors = 0;
    friend bool operator==(const DiscExtent&, const DiscExtent&) = default;
};

// One file or folder of the disc's tree. Symbolic links, devices, pipes and sockets are never
// entries. A name is never "", "." or "..", and never holds '/' or '\0' (such an entry is
// left out of the tree and counted in DiscVolume::badNames); a name may hold '\\' (the reader
// above makes that entry fail alone, EILSEQ, as the file-system reader does).
struct DiscEntry {
    std::string name;  // UTF-8 where the disc tells its encoding
    bool folder = false;
    std::int64_t size = 0;                 // files: bytes
    std::optional<std::int64_t> modified;  // seconds since 1970, UTC
    std::vector<DiscExtent> extents;       // files: their data, in file order (several for a
                                           // file over 4 GiB); folders: the directory's sectors
    std::vector<DiscEntry> children;       // folders: in the disc's order
    int listingFailure = 0;                // folders: errno when the directory (or a part of it)
                                           // could not be read; `children` are then unknown
};

struct DiscVolume {
    std::string fileSystem;    // "udf" or "iso9660"
    std::string label;         // the volume's own identifier, trailing spaces cut
    std::string volumeId;      // as the descriptor holds it (for the identity)
    std::string created;       // the volume's creation time as the descriptor holds it:
                               // YYYYMMDDhhmmsscc and the zone as +hhmm (ISO 9660's zone byte is
                               // binary), the zone left off when UDF leaves it unset; "" when none
    std::int64_t sectors = 0;  // the volume's size in sectors
    DiscEntry root;            // root.folder == true, root.name == ""
    std::vector<DiscExtent> structures;  // the file system's own sectors known to the parser
                                         // (descriptors, path tables, ...); may be partial
    int badNames = 0;                    // entries left out for a name that could escape
};

// Reads the file system of `source`: UDF where there is one (a bridge disc's names are UDF's),
// else ISO 9660 with Rock Ridge names, else Joliet, else plain ISO 9660. `sessionStart` is the
// first sector of the newest session (the drive's table of contents; 0 for an image, whose
// appended sessions xorriso announces at sector 16). Every read goes through `source`. A folder
// whose directory cannot be read keeps its listingFailure and the rest of the tree stands.
// Throws PlatformError when no volume can be read at all (unreadable descriptors: the errno;
// no ISO 9660 or UDF volume: EMEDIUMTYPE).
DiscVolume readDiscVolume(SectorSource& source, std::int64_t sessionStart = 0);

}  // namespace velloran
