#include "app/ConsoleCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/ReportSink.h"
#include "check/ChecksumBook.h"
#include "dialogs/RescueFolderRule.h"
#include "platform/PlatformError.h"
#include "platform/console/ConsoleSystem.h"
#include "report/ReportFormat.h"
#include "report/ReportText.h"

namespace velloran {
namespace {

// "report.tsv" and 'D' -> "report-D.tsv". Taken apart as text, not as a path: a Windows path
// is UTF-8 here, not in the system's code page.
std::string reportFileFor(const std::string& file, char letter)
{
#ifdef _WIN32
    const std::size_t nameAt = file.find_last_of("\\/:");
#else
    const std::size_t nameAt = file.find_last_of('/');
#endif
    const std::size_t nameStart = nameAt == std::string::npos ? 0 : nameAt + 1;
    std::size_t dot = file.rfind('.');
    // ".tsv" alone is a name without an extension, as "..", and a dot in a folder's name is none.
    if (dot == std::string::npos || dot <= nameStart ||
        file.compare(nameStart, std::string::npos, "..") == 0)
        dot = file.size();
    return file.substr(0, dot) + "-" + letter + file.substr(dot);
}

// The files that keep a folder from being a rescue folder, the first few by name, escaped as the
// reports are.
std::string strangersLine(const std::vector<std::string>& names)
{
    constexpr std::size_t Shown = 5;
    std::string text = names.size() == 1 ? "this file is not of an earlier rescue: "
                                         : "these files are not of an earlier rescue: ";
    for (std::size_t i = 0; i < names.size() && i < Shown; ++i)
        text += (i == 0 ? "" : ", ") + escapeReportText(names[i]);
    if (names.size() > Shown)
        text += ", and " + std::to_string(names.size() - Shown) + " more";
    return text;
}

// The checksum list the user named: a link, a pipe or a device is read as it stands (the user
// named it; it is no input from a disc), to its end, within the bound any list has. Why it cannot
// be used, or nothing.
std::optional<std::string> readNamedList(const std::string& name, std::string& text)
{
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return "this checksum list cannot be read: " + error.message();
    if (std::filesystem::is_directory(status))
        return std::string("this checksum list is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("this checksum list cannot be opened");
    constexpr std::size_t Piece = std::size_t{64} * 1024;
    std::vector<char> piece(Piece);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(Piece));
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > static_cast<std::size_t>(ChecksumBook::MaxListBytes))
            return "this checksum list is larger than " +
                   std::to_string(ChecksumBook::MaxListBytes / (std::int64_t{1024} * 1024)) +
                   " MiB, more than a list of any disc's files";
    }
    if (in.bad())
        return std::string("this checksum list cannot be read");
    return std::nullopt;
}

}  // namespace

ConsoleCheck::ConsoleCheck(FileServices& files, CommandLineNames& drives, std::FILE* progressStream,
                           std::FILE* reportStream, const RunClock* clock)
    : m_files(files), m_drives(drives), m_reportStream(reportStream),
      m_progress(progressStream, isTerminal(progressStream)), m_messages(m_progress),
      m_fileCountLabel(m_progress, 0), m_byteCountLabel(m_progress, 1),
      m_currentFileLabel(m_progress, 2),
      m_form(m_settings,
             MainViews{m_window, m_driveList,
                       RunViews{m_fileList, m_errorList, m_checkedList, m_fileCountLabel,
                                m_byteCountLabel, m_currentFileLabel, m_quiet, m_quiet, m_quiet,
                                m_otherErrorsBox, m_quiet, m_quiet}},
             MainForm::Services{m_files, m_files, m_tasks, m_launcher, nullptr, clock}, m_messages,
             m_dialogs)
{}

std::optional<int> ConsoleCheck::answerWithoutDrives(const CommandLine& line)
{
    using Mode = CommandLine::Mode;
    if (!line.error.empty()) {
        std::fprintf(stderr, "velloran: %s\n\n%s", line.error.c_str(), usageText().c_str());
        return 2;
    }
    if (line.mode == Mode::Help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (line.mode == Mode::Version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    // Before anything is opened: a file opened now would take a closed standard output's place.
    if ((line.mode == Mode::ListDrives || line.reportFile.empty()) && !streamIsOpen(stdout)) {
        std::fputs("velloran: standard output: closed, so the report cannot be written\n", stderr);
        return 2;
    }
    return std::nullopt;
}

int ConsoleCheck::leave(int status)
{
    // A read stuck on a damaged disc may hold a run's thread for minutes; the report is written.
    if (!RunJob::threadsReturnWithin(RunJob::ExitWait)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

void ConsoleCheck::waitForRun()
{
    m_launcher.waitWhile([this] { return m_form.isRunning(); },
                         [this] {
                             if (interrupted())
                                 m_form.requestAbort();
                             const auto now = std::chrono::steady_clock::now();
                             m_form.watchRun(now);
                             if (const auto line = m_waitNotices.due(m_form.readWait(), now))
                                 say(*line);
                             if (const ReadWatch* reads = m_form.runReads())
                                 m_progress.setPart(3,
                                                    speedLine(m_speed.measure(*reads), m_discKind));
                         },
                         PollEvery);
}

void ConsoleCheck::say(const std::string& text) { m_progress.printLine("velloran: " + text); }

int ConsoleCheck::listDrives()
{
    m_form.start();
    // Escaped as the reports are: a label or a mount point never breaks the line or the fields.
    for (const std::string& entry : m_driveList.items()) {
        const ReportHeader where = m_drives.headerFor(entry.substr(0, 3));
        std::string line = escapeReportText(entry);
        line += '\t';
        line += where.mountPoint.empty() ? "(no disc)" : escapeReportText(where.mountPoint);
        line += '\n';
        std::fputs(line.c_str(), m_reportStream);
    }
    if (std::fflush(m_reportStream) != 0 || std::ferror(m_reportStream) != 0) {
        say(std::string("standard output: the list cannot be written: ") +
            systemMessage(streamFailureCode()));
        return 2;
    }
    return 0;
}

int ConsoleCheck::check(const CommandLine& line)
{
    // A program that cannot draw says so before a disc is read, not after.
    if (!line.pictureFile.empty() && !m_paintPicture) {
        say("--picture: this program cannot draw the picture (the window's program can)");
        return 2;
    }
    m_form.start();
    // Start-up gives every setting its default; the options then stand for the two dialogs.
    m_settings.blockSize = line.blockSize > 0 ? line.blockSize : DefaultBlockSize;
    if (!line.rescueFolder.empty()) {
        std::string folder;
        try {
            folder = m_drives.drivePathOf(line.rescueFolder, true);
        } catch (const PlatformError&) {
            say(line.rescueFolder + ": this folder cannot be a rescue folder");
            return 2;
        }
        // The rescue dialog's rule, checked before anything is read.
        const RescueFolderCheck check = checkRescueFolder(m_files, folder);
        if (check.refusal) {
            say(line.rescueFolder + ": " + *check.refusal);
            if (!check.strangers.empty())
                say(line.rescueFolder + ": " + strangersLine(check.strangers));
            return 2;
        }
        m_settings.rescueMode = true;
        m_settings.rescueFolder = folder;
        m_settings.rescueIdentity = check.identity;
    }
    m_settings.mapMode = line.mapMode;
    m_settings.retries = line.retries;
    m_settings.slowSeconds = line.slowSeconds.value_or(DefaultSlowSeconds);
    m_settings.timeLimitSeconds = line.timeLimit.value_or(0);
    m_settings.discChecksumLists = line.discChecksumLists;
    if (!line.checksumList.empty()) {
        try {
            m_settings.checksumList = m_drives.drivePathOf(line.checksumList, false);
        } catch (const PlatformError&) {
            say(line.checksumList + ": this checksum list cannot be named");
            return 2;
        }
        // Read here, once, before any disc: a list that is not there is bad usage, and a pipe
        // (/dev/stdin, <(...)) can be read only once.
        std::string text;
        if (const std::optional<std::string> why = readNamedList(line.checksumList, text)) {
            say(line.checksumList + ": " + *why);
            return 2;
        }
        m_settings.checksumListText = std::make_shared<const std::string>(std::move(text));
    }

    // Every drive is named before any is read. One named twice is bad usage: checking a disc
    // twice in one call tells nothing new and would write its one report file twice over, and a
    // repeat is more likely a mistyped letter than a wish.
    std::vector<std::string> roots;
    int worst = 0;
    for (const std::string& argument : line.drives) {
        std::string root;
        try {
            root = m_drives.rootFor(argument);
        } catch (const std::runtime_error& error) {
            say(error.what());
            worst = 2;
            continue;
        }
        if (std::find(roots.begin(), roots.end(), root) != roots.end()) {
            std::string message = argument;
            message.append(": ").append(root).append(" is named twice; each drive is checked once");
            say(message);
            return 2;
        }
        roots.push_back(root);
    }

    catchInterrupt();
    const bool several = line.drives.size() > 1;
    for (const std::string& root : roots) {
        worst = std::max(worst, checkDrive(root, line, several));
        if (interrupted())
            break;
    }
    return leave(worst);
}

int ConsoleCheck::checkDrive(const std::string& root, const CommandLine& line, bool oneOfSeveral)
{
    // The window's refresh button, so that a mount named on the command line is listed too.
    m_form.refreshDrives();
    const auto& entries = m_driveList.items();
    int position = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].compare(0, 3, root) == 0)
            position = static_cast<int>(i);
    if (position < 0) {
        say(root + " is not an optical drive (see --list-drives)");
        return 2;
    }
    m_driveList.select(position);
    if (line.speed) {
        // Only a drive can take it; the check goes on whatever the answer.
        const SpeedAnswer answer = m_driveSpeed ? m_driveSpeed->setSpeed(root[0], *line.speed)
                                                : SpeedAnswer{SpeedAnswer::Kind::NotADrive};
        if (answer.kind != SpeedAnswer::Kind::Taken)
            say(root + ": " + speedRefusalLine(answer));
    }
    // Asked here, as the speed is: this thread has nothing else to do before the run.
    m_discKind = m_driveSpeed ? m_driveSpeed->discKind(root[0]) : DiscKind::Unknown;
    try {
        m_files.listFolder(root);
    } catch (const PlatformError& error) {
        say(root + " cannot be listed: " + systemMessage(error.code()));
        return 2;
    }

    // The report's destination is tried before the disc is read, not after.
    const std::string file = oneOfSeveral && !line.reportFile.empty()
                                 ? reportFileFor(line.reportFile, root[0])
                                 : line.reportFile;
    const std::string picture = oneOfSeveral && !line.pictureFile.empty()
                                    ? reportFileFor(line.pictureFile, root[0])
                                    : line.pictureFile;
    std::optional<ReportSink> sink;
    std::optional<ReportSink> pictureSink;
    try {
        sink.emplace(file.empty() ? ReportSink::toStream(m_reportStream)
                                  : ReportSink::toFile(file));
        if (!picture.empty())
            pictureSink.emplace(ReportSink::toFile(picture, "picture"));
    } catch (const ReportSinkError& error) {
        say(error.what());
        return 2;
    }

    // With several drives each closing line says whose it is.
    m_messages.setPrefix(oneOfSeveral ? root + " " : std::string());
    m_speed = SpeedMeter{};
    m_progress.setPart(3, "");
    m_form.startCheck();
    waitForRun();
    m_progress.finish();
    m_messages.setPrefix({});

    const RunRecord& record = m_form.state().lastRun;
    const ReportFormat format =
        line.format.value_or(file.empty() ? ReportFormat::Tsv : reportFormatForFile(file));
    try {
        sink->write(
            writeReport(format, record, m_drives.headerFor(record.discRoot),
                        file.empty() ? ReportDestination::Stream : ReportDestination::File));
    } catch (const ReportSinkError& error) {
        say(error.what());
        return 2;
    }
    if (pictureSink) {
        RunTrace::Snapshot trace;
        if (const RunTrace* run = m_form.runTrace())
            run->update(trace);
        const std::string png = m_paintPicture(trace, m_discKind);
        if (png.empty()) {
            say(picture + ": the picture cannot be drawn");
            return 2;
        }
        try {
            pictureSink->write(png);
        } catch (const ReportSinkError& error) {
            say(error.what());
            return 2;
        }
    }
    // A folder that could not take this disc's rescue is a bad choice of folder, as an unusable
    // one is before the run.
    if (!record.rescueRefusal.empty()) {
        say(line.rescueFolder + ": " + record.rescueRefusal);
        return 2;
    }
    // Only a run that read every file of the whole disc, and met nothing else, is a success.
    return record.end == RunEnd::Normal ? 0 : 1;
}

}  // namespace velloran
