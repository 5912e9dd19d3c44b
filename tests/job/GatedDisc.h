#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileServices.h"
#include "platform/PlatformError.h"

namespace velloran::test {

using namespace std::chrono_literals;

// Opens once; other threads can wait for it, or for someone to be waiting at it.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Gives up after a long while only so that a broken run fails instead of hanging.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(lock, 30s, [&] { return m_open; });
    }
    bool waitForSomeone()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// A disc D: of files held in memory, and a rescue folder C:\save\. Each run's reader is its own;
// the first read of `stuckPath` at `stuckOffset` waits at `stuck`, as a read retrying a bad
// sector sleeps in the kernel; closes of `heldClosePath` wait at `heldClose`; copies may hang until
// cancelled; label questions may wait at
// `labels`. Every call is recorded with its thread.
class GatedDisc : public FileServices {
public:
    struct Call {
        std::string what;
        std::thread::id thread;
    };

    std::map<std::string, std::int64_t> files;  // "D:\a.bin" -> size
    std::string stuckPath;
    std::int64_t stuckOffset = -1;
    Gate stuck;
    // Every close of `heldClosePath` waits at `heldClose`, as a close on a drive still retrying
    // may.
    std::string heldClosePath;
    Gate heldClose;
    bool copiesHang = false;
    Gate* labels = nullptr;
    // The checksums runs verify with; null: none.
    const DigestMaker* digestMaker = nullptr;
    const DigestMaker* digests() const override { return digestMaker; }

    std::vector<Call> calls()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> callNames()
    {
        std::vector<std::string> names;
        for (const Call& call : calls())
            names.push_back(call.what);
        return names;
    }
    // Until a hanging copy has begun.
    bool waitForCopy()
    {
        std::unique_lock lock(m_mutex);
        return m_cancelled.wait_for(lock, 10s, [&] { return m_copying; });
    }
    // Readers whose file is open now.
    int openReaders()
    {
        const std::lock_guard lock(m_mutex);
        return m_openReaders;
    }

    std::unique_ptr<DiscReader> newDiscReader() override;

    FolderListing listFolder(const std::string& folder) override;
    std::int64_t fileSize(const std::string& path) override;
    void open(const std::string& path) override { note("open " + path); }
    void read(std::int64_t, char*, std::int32_t) override { throw PlatformError(9); }
    void close() override {}
    std::vector<DriveInfo> drives() override
    {
        return {{'C', DriveType::Fixed}, {'D', DriveType::Optical}};
    }
    std::string volumeLabel(const std::string& root) override
    {
        note("label " + root);
        if (labels)
            labels->pass();
        return "DISC";
    }
    std::vector<std::string> filesInFolder(const std::string&) override { return {}; }
    std::optional<std::string> readSmallFile(const std::string&, std::size_t) override
    {
        return {};
    }
    FolderIdentity folderIdentity(const std::string&) override { return {7, 11}; }
    void openRescueFolder(const std::string& folder, const FolderIdentity&) override
    {
        note("openRescue " + folder);
    }
    void closeRescueFolder() override { note("closeRescue"); }
    void createFolder(const std::string& folder) override { note("mkdir " + folder); }
    void copyFile(const std::string& source, const std::string& destFolder, bool, Digest*) override;
    // The job's tests copy whole files only.
    std::unique_ptr<CopyWriter> startCopy(const std::string& destFolder, const std::string& name,
                                          std::int64_t, bool) override
    {
        note("startCopy " + destFolder + name);
        throw PlatformError(38);
    }
    std::unique_ptr<CopyWriter> reopenCopy(const std::string& path, std::int64_t) override
    {
        note("reopenCopy " + path);
        throw PlatformError(38);
    }
    std::optional<std::string> readFile(const std::string&, std::size_t) override { return {}; }
    std::optional<EntryKind> entryAt(const std::string&) override { return {}; }
    void writeFile(const std::string& path, const std::string&) override { note("write " + path); }
    void appendFile(const std::string& path, const std::string&) override
    {
        note("append " + path);
    }
    void removeFile(const std::string& path) override { note("remove " + path); }
    void digestFile(const std::string& path, Digest&) override { note("digest " + path); }
    void cancelCopy() noexcept override;
    std::vector<std::string> subfolders(const std::string&) override { return {}; }
    std::string currentFolder(char letter) override { return {letter, ':', '\\'}; }

    void note(const std::string& what)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back({what, std::this_thread::get_id()});
    }

private:
    class Reader;

    std::mutex m_mutex;
    std::condition_variable m_cancelled;
    std::vector<Call> m_calls;
    bool m_cancel = false;
    bool m_copying = false;
    bool m_stuckOnce = false;
    int m_openReaders = 0;
};

}  // namespace velloran::test
