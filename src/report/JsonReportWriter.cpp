#include "report/JsonReportWriter.h"

#include "report/ReportText.h"

namespace velloran {
namespace {

// escapeReportText leaves no control character, so only the quote and the backslash remain.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : escapeReportText(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string number(std::int64_t value) { return std::to_string(value); }

// The members that say how a failure went, after a comma.
std::string failureMembers(const RecordedFailure& failure)
{
    std::string out = ", \"result\": " + quoted(resultName(failure.kind, '_')) +
                      ", \"code\": " + number(failure.code);
    if (failure.kind == FileResult::ReadError)
        out += ", \"first_byte\": " + number(failure.firstByte) +
               ", \"last_byte\": " + number(failure.lastByte);
    out += ", \"message\": " + quoted(failure.message);
    return out;
}

const std::string& pathOf(const FileRecord& file)
{
    static const std::string none;
    return file.file.path ? *file.file.path : none;
}

}  // namespace

std::string JsonReportWriter::write(const RunRecord& run, const ReportHeader& header)
{
    const ReportCounts counts = countsOf(run);
    std::string out = "{\n";
    out += "  \"program\": " + quoted(header.program) + ",\n";
    out += "  \"version\": " + quoted(header.version) + ",\n";
    out += "  \"drive\": {\"root\": " + quoted(run.discRoot) +
           ", \"label\": " + quoted(run.discLabel) +
           ", \"mount_point\": " + quoted(header.mountPoint) +
           ", \"device\": " + quoted(header.device) + "},\n";
    out += "  \"block_size\": " + number(run.blockSize) + ",\n";
    out += std::string("  \"rescue_mode\": ") + (run.rescueMode ? "true" : "false") + ",\n";
    out += "  \"rescue_folder\": " + quoted(run.rescueMode ? run.rescueFolder : "") + ",\n";
    out += "  \"started\": " + quoted(reportTime(run.started)) + ",\n";
    out += "  \"ended\": " + quoted(reportTime(run.ended)) + ",\n";
    out += "  \"end\": " + quoted(endName(run.end)) + ",\n";
    out += "  \"counts\": {\"files_listed\": " + number(counts.filesListed) +
           ", \"bytes_listed\": " + number(counts.bytesListed) +
           ", \"files_checked\": " + number(counts.filesChecked) +
           ", \"bytes_checked\": " + number(counts.bytesChecked) +
           ", \"files_ok\": " + number(counts.filesOk) + ", \"errors\": " + number(counts.errors) +
           ", \"other_errors\": " + number(counts.otherErrors) + "},\n";

    out += "  \"files\": [";
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const FileRecord& file = run.files[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"number\": " + number(static_cast<std::int64_t>(i + 1)) +
               ", \"path\": " + quoted(pathOf(file)) + ", \"size\": " + number(file.file.size);
        if (file.firstFailure >= 0)
            out += failureMembers(run.failures[static_cast<std::size_t>(file.firstFailure)]);
        else
            out += ", \"result\": " + quoted(resultName(run.resultOf(file), '_'));
        out += "}";
    }
    out += run.files.empty() ? "],\n" : "\n  ],\n";

    out += "  \"errors\": [";
    for (std::size_t i = 0; i < run.failures.size(); ++i) {
        const RecordedFailure& failure = run.failures[i];
        const auto index = static_cast<std::size_t>(failure.fileNumber - 1);
        const bool named = failure.fileNumber >= 1 && index < run.files.size();
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"number\": " + number(failure.number) +
               ", \"file\": " + (named ? number(failure.fileNumber) : std::string("null")) +
               ", \"path\": " + (named ? quoted(pathOf(run.files[index])) : std::string("null")) +
               failureMembers(failure) + "}";
    }
    out += run.failures.empty() ? "],\n" : "\n  ],\n";

    out += "  \"other_errors\": [";
    for (std::size_t i = 0; i < run.otherErrors.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + quoted(run.otherErrors[i]);
    out += run.otherErrors.empty() ? "]\n" : "\n  ]\n";
    out += "}\n";
    return out;
}

}  // namespace velloran
