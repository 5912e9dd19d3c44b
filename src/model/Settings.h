#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "model/Guarded.h"
#include "platform/FileServices.h"

namespace velloran {

// The program-wide settings. They live in memory from start-up to exit; every reader takes the
// current value at each use.
constexpr std::int32_t DefaultBlockSize = 512;
constexpr std::int32_t MaxBlockSize = 64 * 1024 * 1024;

// The block size a run reads with: a setting below 1, or too large a buffer, reads as the default.
constexpr std::int32_t usableBlockSize(std::int32_t setting)
{
    return setting >= 1 && setting <= MaxBlockSize ? setting : DefaultBlockSize;
}

// A read slower than this many seconds marks its range of the file as slow.
constexpr double DefaultSlowSeconds = 1.0;

// The dialogs set them on the window's thread while a run reads them on its own.
struct Settings {
    std::atomic<std::int32_t> blockSize{DefaultBlockSize};
    std::atomic<bool> rescueMode{false};
    Guarded<std::string> rescueFolder;  // empty, or a full folder path ending with "\"
    // Which folder stood at rescueFolder when it was accepted: a run writes only into that one.
    Guarded<FolderIdentity> rescueIdentity;
    Guarded<std::string> appTitle;  // "Velloran" once start-up is done
    // Files are verified against the checksum lists the disc carries, and against this list the
    // user gave (a full drive-letter path; its names count from the disc's root) when not empty.
    std::atomic<bool> discChecksumLists{true};
    Guarded<std::string> checksumList;
    // The bytes of checksumList, where they were read already (the command line reads the file it
    // was given once, before any disc: a pipe can be read only once); null: a run reads the file.
    Guarded<std::shared_ptr<const std::string>> checksumListText;
    std::atomic<double> slowSeconds{DefaultSlowSeconds};
    // Map mode: a file is read on past its failures, and every damaged range of it is found.
    std::atomic<bool> mapMode{false};
    std::atomic<std::int32_t> retries{0};  // more passes over what stays unreadable
    // The run ends after this many seconds, as an abort would; 0: no limit.
    std::atomic<double> timeLimitSeconds{0};
};

}  // namespace velloran
