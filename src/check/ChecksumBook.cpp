#include "check/ChecksumBook.h"

#include <algorithm>

#include "check/ChecksumList.h"
#include "platform/PlatformError.h"

namespace velloran {
namespace {

std::string readWhole(DiscReader& reader, const std::string& path, std::int64_t size)
{
    constexpr std::int64_t Chunk = std::int64_t{64} * 1024;
    std::string text(static_cast<std::size_t>(size), '\0');
    reader.open(path);
    for (std::int64_t at = 0; at < size; at += Chunk)
        reader.read(at, text.data() + at, static_cast<std::int32_t>(std::min(Chunk, size - at)));
    reader.close();
    return text;
}

}  // namespace

void ChecksumBook::gather(const std::vector<ListedFile>& files, DiscReader& reader,
                          const Sources& sources, RunRecord& record, const Note& note)
{
    m_expected.clear();
    m_onDisc.clear();
    for (const ListedFile& file : files)
        m_onDisc.insert(*file.path);

    // The user's list: its names count from the disc's root, wherever the list itself is kept.
    if (!sources.userList.empty())
        addList(reader, sources.userList, std::nullopt, sources.discRoot, record, note);
    if (!sources.discLists)
        return;
    for (const ListedFile& file : files)
        if (isChecksumListPath(*file.path))
            addList(reader, *file.path, file.size, *file.path, record, note);
}

void ChecksumBook::addList(DiscReader& reader, const std::string& listPath,
                           std::optional<std::int64_t> size, const std::string& namesFrom,
                           RunRecord& record, const Note& note)
{
    std::string text;
    try {
        if (!size)
            size = reader.fileSize(listPath);
        if (*size > MaxListBytes) {
            note("チェックサムリスト " + listPath + " が大きすぎるため使用しません");
            return;
        }
        text = readWhole(reader, listPath, *size);
    } catch (const PlatformError& error) {
        reader.close();
        note("チェックサムリスト " + listPath + " を読み込めません (" +
             std::to_string(error.code()) + ")");
        return;
    }

    ParsedChecksumList parsed = parseChecksumList(text);
    std::vector<int> unusable = parsed.malformedLines;
    const std::size_t index = record.checksumLists.size();
    ChecksumListRecord summary;
    summary.path = listPath;
    std::vector<std::string> missing;
    for (ChecksumEntry& entry : parsed.entries) {
        const std::optional<std::string> target = checksumTargetPath(namesFrom, entry.name);
        if (!target) {
            unusable.push_back(entry.line);
            continue;
        }
        summary.entries += 1;
        if (!m_onDisc.contains(*target)) {
            summary.missing += 1;
            missing.push_back(*target);
            continue;
        }
        m_expected[*target].push_back(Expected{entry.kind, std::move(entry.expected), index});
    }
    if (summary.entries == 0) {
        note("チェックサムリスト " + listPath + " を解釈できません");
        return;
    }
    std::sort(unusable.begin(), unusable.end());
    if (!unusable.empty())
        note("チェックサムリスト " + listPath + " の " + std::to_string(unusable.size()) +
             "行を解釈できません (最初は" + std::to_string(unusable.front()) + "行目)");
    const std::string missingLine =
        "チェックサムリスト " + listPath + " にあるファイルがディスクにありません: ";
    for (const std::string& path : missing)
        note(missingLine + path);
    record.checksumLists.push_back(std::move(summary));
}

const std::vector<ChecksumBook::Expected>& ChecksumBook::expectedFor(const std::string& path) const
{
    static const std::vector<Expected> none;
    const auto found = m_expected.find(path);
    return found == m_expected.end() ? none : found->second;
}

}  // namespace velloran
