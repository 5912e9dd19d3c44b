#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/DriveSource.h"

namespace velloran {

// The one translation between drive-letter paths and Linux paths. C:\ is "/"; the optical drives
// get D: to Z:, each bound to its drive for the life of the map, so that a letter the user saw
// never comes to mean another drive. Failures throw PlatformError: EINVAL for a path that is not
// in drive-letter form, ENODEV for a letter bound to no drive present, ENOMEDIUM for an optical
// drive without a disc, EILSEQ for a Linux name that holds a backslash.
class DriveMap {
public:
    DriveMap() = default;
    // Binds `opticalDrives` to D:, E:, ... in their order.
    explicit DriveMap(const std::vector<OpticalDrive>& opticalDrives);

    // Takes the drives as they are now (OpticalDrive::binding says which is which). A bound
    // drive follows its current mount; a disc image no longer mounted loses its letter, an
    // optical drive no longer present keeps it. With `bindNew`, every drive not yet bound gets
    // the lowest letter never given before, else the lowest free one; when none is free it is
    // left out.
    void update(const std::vector<OpticalDrive>& opticalDrives, bool bindNew);

    // C: (fixed) first, then the optical drives present, by letter.
    std::vector<DriveInfo> drives() const;

    // "E:\DOCS\A.TXT" -> "<mount point of E:>/DOCS/A.TXT"; a trailing "\" becomes a trailing "/".
    std::string toLinux(std::string_view drivePath) const;

    // The reverse, for a Linux path at or under the root of drive `letter`:
    // ('C', "/home/ann/save/") -> "C:\home\ann\save\".
    std::string toDrivePath(char letter, std::string_view linuxPath) const;

    // The optical drive behind `letter`, as last updated; throws ENODEV when there is none
    // (C: included).
    const OpticalDrive& optical(char letter) const;

    // "X:\" exactly.
    static bool isRoot(std::string_view drivePath);

    // A Linux file name can be written in a drive-letter path when it holds no backslash.
    static bool nameFits(std::string_view name)
    {
        return name.find('\\') == std::string_view::npos;
    }

private:
    // "/" for C:, the mount point without its trailing "/" for a drive with a disc.
    std::string rootOf(char letter) const;

    static constexpr char FirstOptical = 'D';
    static constexpr std::size_t OpticalLetters = 'Z' - FirstOptical + 1;

    struct Bound {
        OpticalDrive drive;
        bool present = true;
    };

    std::array<std::optional<Bound>, OpticalLetters> m_bound;
    std::array<bool, OpticalLetters> m_given{};
};

}  // namespace velloran
