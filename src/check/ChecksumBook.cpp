/*
 * Keeps, for each file the listing found, the digests the checksum lists expect of it. start()
 * sets the files; then each list goes through beginList(), add() for its bytes, and either
 * endList() or dropList(). A ChecksumListParser is made for each list and calls back into take().
 * take() resolves each name against the list's folder and keeps only the names that match a file
 * on the disc.
 */
#include "check/ChecksumBook.h"

#include <utility>

namespace velloran {

void ChecksumBook::start(const std::vector<ListedFile>& files)
{
    // Resets any list still being fed, so its parser cannot call take() on the new set of files.
    dropList();
    m_files.clear();
    m_files.reserve(files.size());
    for (const ListedFile& file : files)
        m_files.try_emplace(*file.path);
}

void ChecksumBook::beginList(const std::string& listPath, const std::string& namesFrom,
                             std::size_t index)
{
    m_list.emplace();
    m_list->path = listPath;
    m_list->namesFrom = namesFrom;
    m_list->index = index;
    m_list->summary.path = listPath;
    // Each entry the parser finds goes to take(), and each malformed line is counted on the open
    // list; add() before this does nothing, as m_parser is empty.
    m_parser.emplace([this](ChecksumEntry&& entry) { take(std::move(entry)); },
                     [this](int line) { m_list->malformed.add(line); });
}

void ChecksumBook::add(std::string_view bytes)
{
    if (m_parser)
        m_parser->add(bytes);
}

void ChecksumBook::take(ChecksumEntry&& entry)
{
    List& list = *m_list;
    bool climbsOut = false;
    // The name resolves against the list's own folder; a name that climbs above the root is
    // counted apart from one that cannot be used at all.
    const std::optional<std::string> target =
        checksumTargetPath(list.namesFrom, entry.name, &climbsOut);
    if (!target) {
        (climbsOut ? list.outside : list.malformed).add(entry.line);
        return;
    }
    // An exact string match against the listed paths, so only files the listing found can hold
    // digests.
    const auto file = m_files.find(*target);
    if (file == m_files.end()) {
        // Counted, not kept: a list may name far more files than the disc holds.
        list.summary.entries += 1;
        list.summary.missing += 1;
        if (static_cast<std::int64_t>(list.missingNamed.size()) < MaxMissingNamed)
            list.missingNamed.push_back(*target);
        return;
    }
    // With the cap at 16, the 17th line naming one file is counted as repeated and adds nothing.
    if (file->second.size() >= MaxDigestsPerFile) {
        list.repeated.add(entry.line);
        return;
    }
    // Every pushed Expected is counted here, so a list whose entries stay 0 left no digest under
    // its index.
    list.summary.entries += 1;
    file->second.push_back(Expected{entry.kind, std::move(entry.expected), list.index});
}

void ChecksumBook::endList(RunRecord& record, const Note& note)
{
    if (!m_list || !m_parser)
        return;
    // finish() may still hand take() a last line that has no line end, so it runs while m_list is
    // still held.
    m_parser->finish();
    m_parser.reset();
    List list = std::move(*m_list);
    m_list.reset();

    const std::string name = "チェックサムリスト " + list.path;
    // No line named a file: the list gets no record, only a note that tells names which all point
    // outside the disc apart from lines that cannot be read.
    if (list.summary.entries == 0) {
        if (list.outside.count > 0 && list.malformed.count == 0)
            note(name + " の名前はディスクの外を指すため使用しません");
        else
            note(name + " を解釈できません");
        return;
    }
    const auto tell = [&](const ChecksumListLines& lines, const std::string& what) {
        if (lines.count > 0)
            note(name + " の " + std::to_string(lines.count) + "行" + what + " (最初は" +
                 std::to_string(lines.first) + "行目)");
    };
    tell(list.malformed, "を解釈できません");
    tell(list.outside, "の名前はディスクの外を指すため使用しません");
    tell(list.repeated, "は同じファイルを重ねて指すため使用しません");
    for (const std::string& path : list.missingNamed) {
        std::string line = name;
        line += " にあるファイルがディスクにありません: ";
        line += path;
        note(line);
    }
    // With 250 missing and 100 named, one line tells of the other 150.
    if (const std::int64_t rest =
            list.summary.missing - static_cast<std::int64_t>(list.missingNamed.size());
        rest > 0)
        note(name + " にあるほかの" + std::to_string(rest) + "個のファイルもディスクにありません");
    record.checksumLists.push_back(std::move(list.summary));
}

void ChecksumBook::dropList()
{
    m_parser.reset();
    // Only the digests this list added are undone; those of earlier lists stay.
    if (m_list)
        dropListEntries(m_list->index);
    m_list.reset();
}

void ChecksumBook::dropListEntries(std::size_t index)
{
    // A list's digests are the last of each file's, as the lists are read one after another.
    for (auto& [path, expected] : m_files)
        while (!expected.empty() && expected.back().list == index)
            expected.pop_back();
}

const std::vector<ChecksumBook::Expected>& ChecksumBook::expectedFor(const std::string& path) const
{
    // A static empty vector, so the returned reference outlives the call for a path that is not
    // listed.
    static const std::vector<Expected> none;
    const auto found = m_files.find(path);
    return found == m_files.end() ? none : found->second;
}

}  // namespace velloran
