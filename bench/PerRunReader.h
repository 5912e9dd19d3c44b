#pragma once

#include <memory>
#include <utility>

#include "platform/FileServices.h"

namespace velloran::bench {

// A run's own disc reader, as the wrapped services made it, under a benchmark layer: forwards
// every call to it; the layers override the few they watch.
class PerRunReader : public DiscReader {
public:
    explicit PerRunReader(std::unique_ptr<DiscReader> inner) : m_inner(std::move(inner)) {}

    FolderListing listFolder(const std::string& folder) override
    {
        return m_inner->listFolder(folder);
    }
    std::int64_t fileSize(const std::string& path) override { return m_inner->fileSize(path); }
    void open(const std::string& path) override { m_inner->open(path); }
    void read(std::int64_t offset, char* buffer, std::int32_t count) override
    {
        m_inner->read(offset, buffer, count);
    }
    void close() override { m_inner->close(); }

protected:
    DiscReader& inner() { return *m_inner; }

private:
    std::unique_ptr<DiscReader> m_inner;
};

}  // namespace velloran::bench
