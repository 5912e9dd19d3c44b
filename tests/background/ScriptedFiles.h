/*
 * Implements FileServices over files held in memory, so tests can watch how a wrapper calls the
 * inner service. Every override first builds an Enter guard, which logs the call's name and thread
 * and counts the calls running, under the one shared mutex. A read goes to the path set by the
 * last open, and close clears that path. The stuck Gate lets a test hold an open or a read until
 * it opens the gate from another thread, and a copy can be made to block until cancelCopy. Tests
 * fill the public files map and the stuck fields before any call starts, then read the record
 * through calls, overlapped and cancels. contentOf gives each file's bytes.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileServices.h"
#include "platform/PlatformError.h"

namespace velloran::test {

using namespace std::chrono_literals;

// Opens once; other threads can wait for it.
class Gate {
public:
    // Sets the flag under the lock and notifies only after releasing it. Nothing ever clears the
    // flag, so once the gate is open, every later wait returns at once.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    // Gives up after a long while only so that a broken wrapper fails instead of hanging.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before blocking, so a wait that begins after open returns
        // without sleeping. After 30 s the wait returns with the gate still shut and reports
        // nothing.
        m_opened.wait_for(lock, 30s, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// An inner service over files held in memory. It records every call with its thread, notes
// whether two calls ever overlapped, and can hold a read or a copy on a gate (a read stuck in
// the kernel). Reads of a file fail with `code` where they touch its failing byte.
class ScriptedFiles : public FileServices {
public:
    struct File {
        std::string content;
        // -1 never lies inside a read that starts at offset 0 or later, so it means that no byte
        // fails. code is what a read touching the failing byte throws.
        std::int64_t failingByte = -1;
        int code = 5;
    };
    struct Call {
        std::string what;
        std::thread::id thread;
    };

    // Looked up by exact path. A path that is not here makes every lookup throw PlatformError(2).
    std::map<std::string, File> files;
    // Reads of this path at this offset wait for `stuck` to open; at offset -1, its opens do.
    std::string stuckPath;
    std::int64_t stuckOffset = -1;
    Gate stuck;
    // Copies wait until cancelled (then throw 125) or until `stuck` opens.
    bool copiesHang = false;

    // Returns a copy taken under the lock, so a test can go through it while other threads go on
    // adding calls.
    std::vector<Call> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> callNames()
    {
        std::vector<std::string> names;
        for (const Call& call : calls())
            names.push_back(call.what);
        return names;
    }
    bool overlapped()
    {
        std::lock_guard lock(m_mutex);
        return m_overlapped;
    }
    int cancels()
    {
        std::lock_guard lock(m_mutex);
        return m_cancels;
    }

    // Returns the same listing for any folder: a file, a folder whose name holds a backslash, and
    // a failure of 5 reported alongside the entries.
    FolderListing listFolder(const std::string& folder) override
    {
        Enter enter(*this, "list " + folder);
        FolderListing listing;
        listing.entries = {{"A.TXT", EntryKind::File, 0}, {"a\\b", EntryKind::Folder, 84}};
        listing.failure = 5;
        return listing;
    }
    std::string volumeLabel(const std::string& root) override
    {
        Enter enter(*this, "label " + root);
        return "MYLABEL";
    }
    std::int64_t fileSize(const std::string& path) override
    {
        Enter enter(*this, "size " + path);
        return static_cast<std::int64_t>(file(path).content.size());
    }
    // An open held on the gate waits before its path is looked up, so even an unknown stuck path
    // blocks first. A known path replaces whatever was open before, because only one path is kept.
    void open(const std::string& path) override
    {
        Enter enter(*this, "open " + path);
        if (path == stuckPath && stuckOffset == -1)
            stuck.wait();
        file(path);
        std::lock_guard lock(m_mutex);
        m_open = path;
    }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        // The open path is copied out under the lock before Enter is built. Enter takes the same
        // mutex, which is not recursive, so holding it here would deadlock.
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            path = m_open;
        }
        Enter enter(*this,
                    "read " + path + " " + std::to_string(offset) + " " + std::to_string(count));
        // With nothing open, the read fails with 9 before any file is looked up.
        if (path.empty())
            throw PlatformError(9);
        if (path == stuckPath && offset == stuckOffset)
            stuck.wait();
        const File& f = file(path);
        // For a failingByte of 1000, a read at 512 of 512 ends at 1024 and throws the file's code,
        // while a read at 0 of 512 ends at 512 and does not. The failing byte is checked before
        // the size, so it wins even past the end.
        const auto end = offset + count;
        if (f.failingByte >= offset && f.failingByte < end)
            throw PlatformError(f.code);
        // A read that runs past the content throws 61, so a short last block must be asked for
        // with its real count.
        if (end > static_cast<std::int64_t>(f.content.size()))
            throw PlatformError(61);
        // A null buffer reads without copying, as a stream that drops its bytes asks.
        if (buffer)
            std::memcpy(buffer, f.content.data() + offset, static_cast<std::size_t>(count));
    }
    void close() override
    {
        Enter enter(*this, "close");
        std::lock_guard lock(m_mutex);
        m_open.clear();
    }
    std::vector<DriveInfo> drives() override
    {
        Enter enter(*this, "drives");
        return {{'C', DriveType::Fixed}, {'D', DriveType::Optical}};
    }
    std::int64_t filesInFolder(const std::string& folder) override
    {
        Enter enter(*this, "count " + folder);
        return 3;
    }
    FolderIdentity folderIdentity(const std::string& folder) override
    {
        Enter enter(*this, "identity " + folder);
        return {7, 11};
    }
    void openRescueFolder(const std::string& folder, const FolderIdentity&) override
    {
        Enter enter(*this, "openRescue " + folder);
    }
    void closeRescueFolder() override { Enter enter(*this, "closeRescue"); }
    void createFolder(const std::string& folder) override
    {
        Enter enter(*this, "mkdir " + folder);
        if (folder == "C:\\save\\exists\\")
            throw PlatformError(17);
    }
    // Returns at once unless copiesHang is set. Otherwise it waits up to 30 s for a cancel, clears
    // the flag for the next copy, and throws 125 whether or not a cancel came. A cancel made
    // before the copy starts leaves the flag set, so that copy throws without waiting.
    void copyFile(const std::string& source, const std::string& destFolder, bool) override
    {
        Enter enter(*this, "copy " + source + " " + destFolder);
        if (!copiesHang)
            return;
        std::unique_lock lock(m_mutex);
        m_copyWake.wait_for(lock, 30s, [&] { return m_cancelled; });
        m_cancelled = false;
        throw PlatformError(125);
    }
    // Takes no Enter, so a cancel is neither logged as a call nor counted toward overlap. It
    // counts every cancel, including one that stops no copy.
    void cancelCopy() noexcept override
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_cancels;
            m_cancelled = true;
        }
        m_copyWake.notify_all();
    }
    std::vector<std::string> subfolders(const std::string& folder) override
    {
        Enter enter(*this, "subfolders " + folder);
        return {"x", "y"};
    }
    std::string currentFolder(char letter) override
    {
        Enter enter(*this, std::string("current ") + letter);
        return std::string{letter, ':', '\\'};
    }

private:
    class Enter {
    public:
        // Counts the call and logs it in one locked step. A count above one means another call had
        // not yet returned, which sets m_overlapped for good. The lock is held only here and in
        // the destructor, so a call waiting on a gate still counts as running.
        Enter(ScriptedFiles& files, std::string what) : m_files(files)
        {
            std::lock_guard lock(files.m_mutex);
            if (++files.m_running > 1)
                files.m_overlapped = true;
            files.m_calls.push_back({std::move(what), std::this_thread::get_id()});
        }
        ~Enter()
        {
            std::lock_guard lock(m_files.m_mutex);
            --m_files.m_running;
        }
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;

    private:
        ScriptedFiles& m_files;
    };

    // Throws PlatformError(2) for a path that is not in files. The reference stays valid until
    // that entry is erased.
    const File& file(const std::string& path)
    {
        const auto it = files.find(path);
        if (it == files.end())
            throw PlatformError(2);
        return it->second;
    }

    std::mutex m_mutex;
    std::condition_variable m_copyWake;
    std::vector<Call> m_calls;
    // Path of the file opened last. It is empty before any open and after close.
    std::string m_open;
    // Number of calls whose Enter has been built but not yet destroyed.
    int m_running = 0;
    bool m_overlapped = false;
    // Set by cancelCopy and cleared by the hanging copy that wakes on it.
    bool m_cancelled = false;
    int m_cancels = 0;
};

// A file's bytes that differ from block to block and from file to file.
inline std::string contentOf(const std::string& seed, std::size_t size)
{
    // Each byte depends on its index, with an extra step every 509 bytes, and on the seed's length
    // rather than its characters. Two seeds of equal length therefore give equal content.
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + seed.size() * 7 + i / 509) & 0xff);
    return content;
}

}  // namespace velloran::test
