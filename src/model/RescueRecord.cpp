/*
 * Chooses names for the program's own files in a rescue folder so that none clashes with an entry
 * of the disc, letter case aside. It also writes and reads the rescue record that lets a later run
 * of the same disc back into that folder. Candidate names are base, base.velloran,
 * base.velloran-2, and so on; the first free one is taken. The record is a fixed first line, then
 * key-tab-value lines whose values are escaped. parseRescueRecord reads what formatRescueRecord
 * writes, and sameDisc and onlyEarlierRescue judge the folder from the parsed record.
 */
#include "model/RescueRecord.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velloran {

namespace {

constexpr std::string_view FirstLine = "velloran rescue";

// ASCII letters in lower case: a FAT stick does not tell the cases apart.
std::string folded(std::string_view name)
{
    std::string out(name);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A field holds any bytes: the tab and the line breaks that would split it are escaped.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        // Escaping the backslash itself keeps a literal backslash followed by 't' apart from a
        // tab: it is written as three characters and read back as two.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the field's end, or before any letter but t, n, r or a backslash, makes
        // the field unreadable.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<std::int64_t> parsedCount(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no '+', no spaces and no trailing text, so "12 " and "-3" are both refused.
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

}  // namespace

std::string ownFileName(std::string_view base, int n)
{
    std::string name(base);
    // n = 0 gives the base, 1 adds ".velloran", and 2 gives ".velloran-2"; no name ends in "-1".
    if (n >= 1)
        name += ".velloran";
    if (n >= 2)
        name += "-" + std::to_string(n);
    return name;
}

std::string freeOwnFileName(std::string_view base, const std::vector<std::string>& rootNames)
{
    FoldedNames taken;
    for (const std::string& name : rootNames)
        taken.add(name);
    return freeOwnFileNameAmong(base, taken);
}

void FoldedNames::add(std::string_view name) { m_names.insert(folded(name)); }

bool FoldedNames::contains(std::string_view name) const { return m_names.count(folded(name)) > 0; }

std::string freeOwnFileNameAmong(std::string_view base, const FoldedNames& taken)
{
    // This ends because taken holds finitely many names and each n gives a different name.
    for (int n = 0;; ++n) {
        std::string name = ownFileName(base, n);
        if (!taken.contains(name))
            return name;
    }
}

std::string formatRescueRecord(const RescueRecord& record)
{
    std::string text(FirstLine);
    // The label line is written even when the label is empty, because parsing needs it.
    text += "\nlabel\t" + escaped(record.label) + "\n";
    if (record.listing) {
        text += "files\t" + std::to_string(record.listing->files) + "\n";
        text += "bytes\t" + std::to_string(record.listing->bytes) + "\n";
        // With no volume line, parsing leaves the volume "".
        if (!record.listing->volume.empty())
            text += "volume\t" + escaped(record.listing->volume) + "\n";
    }
    for (const std::string& name : record.names)
        text += "name\t" + escaped(name) + "\n";
    return text;
}

std::optional<RescueRecord> parseRescueRecord(std::string_view text)
{
    // A text with no line break, even one holding just the first line, is not a record.
    std::size_t at = text.find('\n');
    if (at == std::string_view::npos || text.substr(0, at) != FirstLine)
        return std::nullopt;
    RescueRecord record;
    bool labelled = false;
    std::optional<std::int64_t> files;
    std::optional<std::int64_t> bytes;
    std::string volume;
    // at stands on the last line break; stepping past it reaches the next line's start.
    while (++at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end;
        const std::size_t tab = line.find('\t');
        // Lines without a tab, blank ones included, are passed over.
        if (tab == std::string_view::npos)
            continue;
        const std::optional<std::string> value = unescaped(line.substr(tab + 1));
        // A bad escape refuses the record even on a line whose key is unknown, since the value is
        // unescaped before the key is looked at.
        if (!value)
            return std::nullopt;
        const std::string_view key = line.substr(0, tab);
        if (key == "label") {
            record.label = *value;
            labelled = true;
        } else if (key == "volume") {
            volume = *value;
        } else if (key == "name") {
            record.names.push_back(*value);
        } else if (key == "files" || key == "bytes") {
            // A disc told by a count that cannot be read is told by none: no record then.
            const std::optional<std::int64_t> number = parsedCount(*value);
            if (!number)
                return std::nullopt;
            (key == "files" ? files : bytes) = number;
        }
    }
    // The label is required, and files and bytes come as a pair or not at all. For a repeated key,
    // its last line wins.
    if (!labelled || files.has_value() != bytes.has_value())
        return std::nullopt;
    if (files)
        record.listing = DiscListing{*files, *bytes, volume};
    return record;
}

bool sameDisc(const RescueRecord& record, const std::string& label, const DiscListing& listing)
{
    // The volume decides only when both sides have one. Otherwise the label and counts decide, and
    // a record without a listing matches by its label alone.
    if (record.listing && !record.listing->volume.empty() && !listing.volume.empty())
        return record.listing->volume == listing.volume;
    return record.label == label && (!record.listing || (record.listing->files == listing.files &&
                                                         record.listing->bytes == listing.bytes));
}

bool onlyEarlierRescue(const std::vector<std::string>& topFileNames, const RescueRecord& record)
{
    // Here names compare byte for byte, not folded. An empty list of top names gives true.
    return std::all_of(topFileNames.begin(), topFileNames.end(), [&](const std::string& name) {
        return std::find(record.names.begin(), record.names.end(), name) != record.names.end();
    });
}

}  // namespace velloran
