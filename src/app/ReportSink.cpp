/*
 * Parts of the report sink shared by both platforms: the reason it throws, and writing to an open
 * stream, while a file sink is handed to the platform's writeFile.
 */
#include <cstdio>

#include "app/ReportSink.h"
#include "platform/console/ConsoleSystem.h"

namespace velloran {

void ReportSink::fail(int code) const
{
    throw ReportSinkError(m_shownName + ": the " + m_what +
                          " cannot be written: " + systemMessage(code));
}

ReportSink ReportSink::toStream(std::FILE* stream)
{
    ReportSink sink;
    sink.m_shownName = "standard output";
    sink.m_stream = stream;
    if (!velloran::streamIsOpen(stream))
        sink.fail(closedStreamCode());
    return sink;
}

void ReportSink::write(std::string_view text)
{
    if (m_stream == nullptr) {
        writeFile(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), m_stream);
    // ferror also catches a short fwrite, so one check covers both cases.
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream) != 0)
        fail(streamFailureCode());
}

}  // namespace velloran
