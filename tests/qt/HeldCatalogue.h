#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace velloran::qttest {

// A catalogue whose chosen questions wait until released, as a drive stuck on a bad disc holds
// them; everything goes on to `inner`. A question is named by its kind and path, as
// "volumeLabel E:\", "subfolders C:\tmp\" or "filesInFolder C:\tmp\".
class HeldCatalogue : public DriveCatalogue {
public:
    explicit HeldCatalogue(DriveCatalogue& inner) : m_inner(inner) {}

    std::vector<DriveInfo> drives() override { return m_inner.drives(); }
    std::string volumeLabel(const std::string& root) override
    {
        const std::string prefix = wait("volumeLabel " + root);
        return prefix + m_inner.volumeLabel(root);
    }
    std::vector<std::string> filesInFolder(const std::string& folder) override
    {
        wait("filesInFolder " + folder);
        return m_inner.filesInFolder(folder);
    }
    std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override
    {
        wait("readSmallFile " + path);
        return m_inner.readSmallFile(path, limit);
    }
    FolderIdentity folderIdentity(const std::string& folder) override
    {
        wait("folderIdentity " + folder);
        return m_inner.folderIdentity(folder);
    }
    std::vector<std::string> subfolders(const std::string& folder) override
    {
        wait("subfolders " + folder);
        return m_inner.subfolders(folder);
    }
    std::string currentFolder(char letter) override
    {
        wait(std::string("currentFolder ") + letter);
        return m_inner.currentFolder(letter);
    }

    // Holds the questions whose names begin with `question` until release(); every label
    // from now on answers with `labelPrefix` before the disc's label.
    void hold(const std::string& question, const std::string& labelPrefix = {})
    {
        const std::lock_guard lock(m_mutex);
        m_held = question;
        m_labelPrefix = labelPrefix;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_held.reset();
        m_changed.notify_all();
    }
    // How many questions whose names begin with `question` have been asked so far.
    int asked(const std::string& question)
    {
        const std::lock_guard lock(m_mutex);
        int count = 0;
        for (const std::string& asked : m_asked)
            count += asked.starts_with(question) ? 1 : 0;
        return count;
    }

private:
    // Waits while `question` is held; gives the label prefix.
    std::string wait(const std::string& question)
    {
        std::unique_lock lock(m_mutex);
        m_asked.push_back(question);
        if (m_held && question.starts_with(*m_held))
            m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return !m_held; });
        return m_labelPrefix;
    }

    DriveCatalogue& m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_held;
    std::string m_labelPrefix;
    std::vector<std::string> m_asked;
};

}  // namespace velloran::qttest
