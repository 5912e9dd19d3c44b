#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PlatformError.h"

namespace velloran::test {

// The code of the PlatformError that `call` throws, or 0 when it throws none.
template <class Call> int failureOf(Call&& call)
{
    try {
        call();
    } catch (const PlatformError& e) {
        return e.code();
    }
    return 0;
}

// Helpers for the Windows service tests. Paths are drive-letter paths in UTF-8, as the services
// take them; a folder ends with "\". Failures throw std::runtime_error.

// The environment variable `name`, or "" when unset.
std::string environment(const char* name);

// True under Wine, where some Windows behaviours differ (see the tests that ask).
bool underWine();

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
void makeFolder(const std::string& path);
void setAttributes(const std::string& path, unsigned long attributes);
unsigned long attributesOf(const std::string& path);
bool exists(const std::string& path);
// Every name in `folder`, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::string& folder);
// The last-write time as a FILETIME value.
std::uint64_t modificationTime(const std::string& path);
void setModificationTime(const std::string& path, std::uint64_t fileTime);

// A new empty folder inside `parent` (the user's temporary folder when empty), removed with all
// its contents at destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& parent = {});
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + std::string(name); }

private:
    std::string m_path;
};

// Bytes that differ from block to block, so a misplaced read shows.
std::string patternBytes(std::size_t size);

}  // namespace velloran::test

// Skips the current test when `available` is false, or fails it under CI=true, where every test
// must run. Use at the top of a test body or SetUp().
#define VELLORAN_SKIP_UNLESS(available, why)                                                       \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (::velloran::test::environment("CI") == "true")                                     \
                FAIL() << (why) << " (CI=true: this test may not be skipped)";                     \
            GTEST_SKIP() << (why);                                                                 \
        }                                                                                          \
    } while (false)
