#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velloran {

// Why a report (or the picture) cannot be written, as one line for the user ("FILE: reason").
class ReportSinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where one report, or the run's picture, goes. It is opened before the check, so that a
// destination that cannot take it is known before the disc is read, and written once at the end.
// Every write is checked.
class ReportSink {
public:
    // Standard output (or another open stream); throws when it is closed.
    static ReportSink toStream(std::FILE* stream);
    // A file, written whole through an unnamed temporary in its folder (else one of our own names,
    // created exclusively, never through a link; on Windows always the latter, marked for deletion
    // until complete) and renamed onto FILE only when complete, so a report that cannot be written
    // leaves an earlier one as it was. A link at FILE is followed to where it leads; a device or a
    // pipe there is written into as it is; a pipe without a reader is waited for, but not past
    // Ctrl+C. `what` names the content in the reasons ("report", "picture"). Throws with the
    // reason.
    static ReportSink toFile(const std::string& file, std::string_view what = "report");

    ReportSink(ReportSink&& other) noexcept;
    ReportSink& operator=(ReportSink&&) = delete;
    ReportSink(const ReportSink&) = delete;
    ReportSink& operator=(const ReportSink&) = delete;
    // A temporary that never got its name goes with it.
    ~ReportSink();

    // The whole report; throws with the reason when any of it cannot be written or put in place.
    void write(std::string_view text);

private:
    ReportSink() = default;
    [[noreturn]] void fail(int code) const;
    void writeFile(std::string_view text);
    void writeAll(std::string_view text);
    void putInPlace();

    std::string m_shownName;  // as the user named it
    std::string m_what = "report";
    std::FILE* m_stream = nullptr;
#ifdef _WIN32
    void* m_handle = nullptr;  // what the report is written into, or null
    std::wstring m_path;       // where the report goes when written through a temporary
    std::wstring m_temporary;  // our temporary's path; "" while there is none to remove
#else
    int m_fd = -1;            // what the report is written into
    int m_folderFd = -1;      // the folder of a report written through a temporary
    std::string m_name;       // the report's name in that folder
    std::string m_temporary;  // our temporary's name there; "" while it has none
    bool m_unnamed = false;   // the temporary is an unnamed (O_TMPFILE) file
#endif
};

}  // namespace velloran
