#include "app/ConsoleCheck.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "dialogs/RescueFolderRule.h"
#include "platform/PlatformError.h"
#include "platform/linux/DriveMap.h"
#include "report/ReportFormat.h"

namespace velloran {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int /*signal*/) { interrupted = 1; }

// Ctrl+C asks the run to stop; a second one ends the program at once (SA_RESETHAND). Reads and
// copies restart after the handler, so a signal never turns into a failed read.
void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// "/tmp/save" -> "C:\tmp\save\".
std::string rescueFolderPath(const std::string& linuxPath)
{
    std::string absolute = std::filesystem::absolute(linuxPath).lexically_normal().string();
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return DriveMap().toDrivePath('C', absolute);
}

// "report.tsv" and 'D' -> "report-D.tsv".
std::string reportFileFor(const std::string& file, char letter)
{
    const std::filesystem::path path(file);
    std::filesystem::path named = path;
    named.replace_filename(path.stem().string() + "-" + letter + path.extension().string());
    return named.string();
}

}  // namespace

ConsoleCheck::ConsoleCheck(FileServices& files, CommandLineDrives& drives,
                           std::FILE* progressStream, std::FILE* reportStream)
    : m_files(files), m_drives(drives), m_reportStream(reportStream),
      m_progress(progressStream, ::isatty(::fileno(progressStream)) == 1), m_messages(m_progress),
      m_fileCountLabel(m_progress, 0), m_byteCountLabel(m_progress, 1),
      m_currentFileLabel(m_progress, 2),
      m_form(m_settings,
             MainViews{m_window, m_driveList,
                       RunViews{m_fileList, m_errorList, m_checkedList, m_fileCountLabel,
                                m_byteCountLabel, m_currentFileLabel, m_quiet, m_quiet, m_quiet,
                                m_otherErrorsBox, m_quiet, m_quiet}},
             MainForm::Services{m_files, m_files, m_tasks, m_launcher}, m_messages, m_dialogs)
{}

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
                             if (interrupted != 0)
                                 m_form.requestAbort();
                             m_form.watchRun(std::chrono::steady_clock::now());
                         },
                         PollEvery);
}

void ConsoleCheck::say(const std::string& text) { m_progress.printLine("velloran: " + text); }

int ConsoleCheck::listDrives()
{
    m_form.start();
    for (const std::string& entry : m_driveList.items()) {
        const ReportHeader where = m_drives.headerFor(entry.substr(0, 3));
        std::fprintf(m_reportStream, "%s\t%s\n", entry.c_str(),
                     where.mountPoint.empty() ? "(no disc)" : where.mountPoint.c_str());
    }
    std::fflush(m_reportStream);
    return 0;
}

int ConsoleCheck::check(const CommandLine& line)
{
    m_form.start();
    // Start-up gives every setting its default; the options then stand for the two dialogs.
    m_settings.blockSize = line.blockSize > 0 ? line.blockSize : DefaultBlockSize;
    if (!line.rescueFolder.empty()) {
        std::string folder;
        try {
            folder = rescueFolderPath(line.rescueFolder);
        } catch (const PlatformError&) {
            say(line.rescueFolder + ": this folder cannot be a rescue folder");
            return 2;
        }
        // The rescue dialog's rule, checked before anything is read.
        const RescueFolderCheck check = checkRescueFolder(m_files, folder);
        if (check.refusal) {
            say(line.rescueFolder + ": " + *check.refusal);
            return 2;
        }
        m_settings.rescueMode = true;
        m_settings.rescueFolder = folder;
        m_settings.rescueIdentity = check.identity;
    }

    catchInterrupt();
    int worst = 0;
    for (const std::string& argument : line.drives) {
        worst = std::max(worst, checkDrive(argument, line, line.drives.size() > 1));
        if (interrupted != 0)
            break;
    }
    return leave(worst);
}

int ConsoleCheck::checkDrive(const std::string& argument, const CommandLine& line,
                             bool oneOfSeveral)
{
    std::string root;
    try {
        root = m_drives.rootFor(argument);
    } catch (const std::runtime_error& error) {
        say(error.what());
        return 2;
    }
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
    try {
        m_files.listFolder(root);
    } catch (const PlatformError& error) {
        say(root + " cannot be listed: " + std::strerror(error.code()));
        return 2;
    }

    m_form.startCheck();
    waitForRun();
    m_progress.finish();
    if (!saveReport(line, oneOfSeveral))
        return 2;
    const RunRecord& record = m_form.state().lastRun;
    return record.end == RunEnd::Normal && record.otherErrors.empty() ? 0 : 1;
}

bool ConsoleCheck::saveReport(const CommandLine& line, bool oneOfSeveral)
{
    const RunRecord& record = m_form.state().lastRun;
    const ReportHeader header = m_drives.headerFor(record.discRoot);
    if (line.reportFile.empty()) {
        const std::string text =
            writeReport(line.format.value_or(ReportFormat::Tsv), record, header);
        std::fwrite(text.data(), 1, text.size(), m_reportStream);
        std::fflush(m_reportStream);
        return true;
    }
    const std::string file =
        oneOfSeveral ? reportFileFor(line.reportFile, record.discRoot[0]) : line.reportFile;
    const std::string text =
        writeReport(line.format.value_or(reportFormatForFile(file)), record, header);
    std::error_code error;
    const auto kind = std::filesystem::symlink_status(file, error).type();
    const bool direct = kind != std::filesystem::file_type::not_found &&
                        kind != std::filesystem::file_type::regular;
    // A regular file is written whole under another name first, so that an interrupted write
    // leaves no half report. Anything else (/dev/null, a pipe, a link) is written into as it is:
    // renaming onto it would replace it.
    const std::string target = direct ? file : file + ".part";
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            say(file + ": the report cannot be written");
            if (!direct)
                std::filesystem::remove(target, error);
            return false;
        }
    }
    if (direct)
        return true;
    std::filesystem::rename(target, file, error);
    if (error) {
        say(file + ": the report cannot be written: " + error.message());
        std::filesystem::remove(target, error);
        return false;
    }
    return true;
}

}  // namespace velloran
