#include "check/ChecksumBook.h"

#include <algorithm>
#include <unordered_set>

#include "check/ChecksumList.h"
#include "platform/PlatformError.h"

namespace velloran {
namespace {

std::string readWhole(DiscReader& reader, const std::string& path, std::int64_t size)
{
    constexpr std::int64_t Chunk = 64 * 1024;
    std::string text(static_cast<std::size_t>(size), '\0');
    reader.open(path);
    for (std::int64_t at = 0; at < size; at += Chunk)
        reader.read(at, text.data() + at, static_cast<std::int32_t>(std::min(Chunk, size - at)));
    reader.close();
    return text;
}

}  // namespace

void ChecksumBook::gather(const std::vector<ListedFile>& files, DiscReader& reader,
                          RunRecord& record, const std::function<void(const std::string&)>& note)
{
    m_expected.clear();
    std::unordered_set<std::string> onDisc;
    for (const ListedFile& file : files)
        onDisc.insert(*file.path);

    for (const ListedFile& file : files) {
        const std::string& listPath = *file.path;
        if (!isChecksumListPath(listPath))
            continue;
        if (file.size > MaxListBytes) {
            note("チェックサムリスト " + listPath + " が大きすぎるため使用しません");
            continue;
        }
        std::string text;
        try {
            text = readWhole(reader, listPath, file.size);
        } catch (const PlatformError& error) {
            reader.close();
            note("チェックサムリスト " + listPath + " を読み込めません (" +
                 std::to_string(error.code()) + ")");
            continue;
        }

        ParsedChecksumList parsed = parseChecksumList(text);
        std::vector<int> unusable = parsed.malformedLines;
        const std::size_t index = record.checksumLists.size();
        ChecksumListRecord summary;
        summary.path = listPath;
        std::vector<std::string> missing;
        for (ChecksumEntry& entry : parsed.entries) {
            const std::optional<std::string> target = checksumTargetPath(listPath, entry.name);
            if (!target) {
                unusable.push_back(entry.line);
                continue;
            }
            summary.entries += 1;
            if (!onDisc.contains(*target)) {
                summary.missing += 1;
                missing.push_back(*target);
                continue;
            }
            m_expected[*target].push_back(Expected{entry.kind, std::move(entry.expected), index});
        }
        if (summary.entries == 0) {
            note("チェックサムリスト " + listPath + " を解釈できません");
            continue;
        }
        std::sort(unusable.begin(), unusable.end());
        if (!unusable.empty())
            note("チェックサムリスト " + listPath + " の " + std::to_string(unusable.size()) +
                 "行を解釈できません (最初は" + std::to_string(unusable.front()) + "行目)");
        for (const std::string& path : missing)
            note("チェックサムリスト " + listPath +
                 " にあるファイルがディスクにありません: " + path);
        record.checksumLists.push_back(std::move(summary));
    }
}

const std::vector<ChecksumBook::Expected>& ChecksumBook::expectedFor(const std::string& path) const
{
    static const std::vector<Expected> none;
    const auto found = m_expected.find(path);
    return found == m_expected.end() ? none : found->second;
}

}  // namespace velloran
