/*
 * These tests cover the checksum-list support. parseChecksumList and the incremental
 * ChecksumListParser turn GNU, BSD-tag and SFV lines into entries or malformed line numbers.
 * isChecksumListPath decides which paths are lists, checksumTargetPath maps entry names to disc
 * paths, and gnuChecksumLine writes lines that parse back to the same name. ChecksumBook is used
 * in the order start, beginList, add per piece, then endList or dropList, after which expectedFor
 * gives the digests gathered for a path. Whole-text parsing and piecewise parsing must give the
 * same entries and line numbers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/ChecksumBook.h"
#include "check/ChecksumList.h"

using namespace velloran;

namespace {

// These are hex digests of MD5 and SHA-256 length, 32 and 64 digits; a GNU line's digest kind is
// told by that length.
const std::string Md5 = "d41d8cd98f00b204e9800998ecf8427e";
const std::string Sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// An empty kind marks a line the parser must reject. A rejected line is reported as malformed
// unless it starts with '#', which is skipped silently.
struct LineCase {
    const char* what;
    std::string line;
    std::optional<DigestKind> kind;  // nothing: the line is malformed
    std::string name;
    std::string expected;
};

TEST(ChecksumList, EachKindOfLine)
{
    // Upper-case hex is accepted and stored in lower case, as the expected field of its case
    // shows.
    const std::string upperMd5 = "D41D8CD98F00B204E9800998ECF8427E";
    // A leading backslash turns on escapes in the name. In that mode \\, \n and \r are decoded,
    // and any other escape or a trailing lone backslash rejects the line; without the leading
    // backslash, backslashes in a name stay literal. SFV lines split at the last space or tab and
    // give a lower-cased CRC-32.
    const LineCase cases[] = {
        {"GNU text mode", Md5 + "  readme.txt", DigestKind::Md5, "readme.txt", Md5},
        {"GNU binary mark", Md5 + " *pool/a.deb", DigestKind::Md5, "pool/a.deb", Md5},
        {"GNU, upper-case hex", upperMd5 + "  a", DigestKind::Md5, "a", Md5},
        {"GNU, SHA-256 by its length", Sha256 + "  a b  c.txt", DigestKind::Sha256, "a b  c.txt",
         Sha256},
        {"GNU, a leading ./ dropped", Md5 + "  ./dists/Release", DigestKind::Md5, "dists/Release",
         Md5},
        {"GNU, a name starting with a space", Md5 + "   lead", DigestKind::Md5, " lead", Md5},
        {"escaped backslash", "\\" + Md5 + "  a\\\\b", DigestKind::Md5, "a\\b", Md5},
        {"escaped line break", "\\" + Md5 + "  two\\nlines", DigestKind::Md5, "two\nlines", Md5},
        {"escaped carriage return", "\\" + Md5 + "  cr\\rhere", DigestKind::Md5, "cr\rhere", Md5},
        {"literal backslash, line not escaped", Md5 + "  dir\\n.txt", DigestKind::Md5, "dir\\n.txt",
         Md5},
        {"bad escape", "\\" + Md5 + "  a\\tb", std::nullopt, "", ""},
        {"escape cut short", "\\" + Md5 + "  a\\", std::nullopt, "", ""},
        {"BSD tag", "SHA256 (my file.iso) = " + Sha256, DigestKind::Sha256, "my file.iso", Sha256},
        {"BSD tag, parentheses in the name", "MD5 (a (1).txt) = " + Md5, DigestKind::Md5,
         "a (1).txt", Md5},
        {"BSD tag escaped", "\\MD5 (a\\\\b) = " + Md5, DigestKind::Md5, "a\\b", Md5},
        {"BSD tag, digest too short", "SHA256 (a) = " + Md5, std::nullopt, "", ""},
        {"BSD tag, unknown", "SHA3 (a) = " + Md5, std::nullopt, "", ""},
        {"SFV", "disc1/track 01.wav 1A2B3C4D", DigestKind::Crc32, "disc1/track 01.wav", "1a2b3c4d"},
        {"SFV with a tab", "song.mp3\tcafebabe", DigestKind::Crc32, "song.mp3", "cafebabe"},
        {"digest of a length no list uses", "abcdef  a", std::nullopt, "", ""},
        {"not hex", std::string(32, 'g') + "  a", std::nullopt, "", ""},
        {"no name", Md5 + "  ", std::nullopt, "", ""},
        {"words", "this is not a checksum", std::nullopt, "", ""},
        {"GNU, a mode character neither space nor *", Md5 + " ?a", std::nullopt, "", ""},
        {"a comment as md5sum -c takes it", "# " + Md5 + "  a", std::nullopt, "", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedChecksumList list = parseChecksumList(c.line + "\n");
        if (!c.kind) {
            EXPECT_TRUE(list.entries.empty());
            // A comment is skipped, not malformed.
            EXPECT_EQ(list.malformedLines,
                      c.line.starts_with('#') ? std::vector<int>{} : std::vector<int>{1});
            continue;
        }
        ASSERT_EQ(list.entries.size(), 1u);
        EXPECT_TRUE(list.malformedLines.empty());
        EXPECT_EQ(list.entries[0].kind, *c.kind);
        EXPECT_EQ(list.entries[0].name, c.name);
        EXPECT_EQ(list.entries[0].expected, c.expected);
    }
}

TEST(ChecksumList, LinesCountedThroughCommentsBlanksAndCrLf)
{
    const std::string text = "\xEF\xBB\xBF; made by hand\r\n"
                             "a.txt 0000000A\r\n"
                             "\r\n"
                             "garbage\r\n" +
                             Md5 + "  last.txt";  // no line end at the end
    const ParsedChecksumList list = parseChecksumList(text);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].name, "a.txt");
    EXPECT_EQ(list.entries[0].line, 2);
    EXPECT_EQ(list.entries[1].name, "last.txt");
    EXPECT_EQ(list.entries[1].line, 5);
    EXPECT_EQ(list.malformedLines, std::vector<int>{4});
}

// A list is read in pieces: wherever they split it, its lines come out the same.
TEST(ChecksumList, PiecesOfAnySizeGiveTheSameLines)
{
    const std::string text = "\xEF\xBB\xBF; made by hand\r\n"
                             "a.txt 0000000A\r\n"
                             "# a comment\n"
                             "\r\n"
                             "garbage\r\n" +
                             Md5 + "  b c.txt\n" + std::string(20000, 'x') + "\n" + Md5 +
                             "  last.txt";
    const ParsedChecksumList whole = parseChecksumList(text);
    ASSERT_EQ(whole.entries.size(), 3u);
    EXPECT_EQ(whole.malformedLines, (std::vector<int>{5, 7}));
    // Sizes 1 to 7 split line ends, CRLF pairs and digests, and 4096 spreads the long line over
    // several pieces.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        ParsedChecksumList list;
        // The parser reports each entry and each malformed line through its two callbacks as lines
        // complete. finish handles the last line, which has no line end.
        ChecksumListParser parser(
            [&](ChecksumEntry&& entry) { list.entries.push_back(std::move(entry)); },
            [&](int line) { list.malformedLines.push_back(line); });
        for (std::size_t at = 0; at < text.size(); at += piece)
            parser.add(std::string_view(text).substr(at, piece));
        parser.finish();
        ASSERT_EQ(list.entries.size(), whole.entries.size());
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            EXPECT_EQ(list.entries[i].name, whole.entries[i].name);
            EXPECT_EQ(list.entries[i].line, whole.entries[i].line);
            EXPECT_EQ(list.entries[i].expected, whole.entries[i].expected);
        }
        EXPECT_EQ(list.malformedLines, whole.malformedLines);
    }
    EXPECT_EQ(whole.entries[0].name, "a.txt");
    EXPECT_EQ(whole.entries[1].name, "b c.txt");
    EXPECT_EQ(whole.entries[2].name, "last.txt");
    EXPECT_EQ(whole.entries[2].line, 8);
}

TEST(ChecksumList, ListsByName)
{
    const struct {
        const char* path;
        bool list;
    } cases[] = {
        {"D:\\md5sum.txt", true},
        {"D:\\MD5SUM.TXT", true},
        {"D:\\SHA256SUMS", true},
        {"D:\\sha512sum.txt", true},
        {"D:\\docs\\md5sum.txt", false},  // the distributions' lists count at the root only
        {"D:\\docs\\SHA256SUMS", true},
        {"D:\\docs\\photos.md5", true},
        {"D:\\a\\b\\ALBUM.SFV", true},
        {"D:\\x.sha1", true},
        {"D:\\x.sha256", true},
        {"D:\\x.sha512", true},
        {"D:\\.md5", false},
        {"D:\\notes.md5.txt", false},
        {"D:\\readme.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isChecksumListPath(c.path), c.list) << c.path;
}

TEST(ChecksumList, NamesAreRelativeToTheListsFolder)
{
    const struct {
        const char* list;
        const char* name;
        std::optional<std::string> path;
    } cases[] = {
        {"D:\\md5sum.txt", "pool/main/a.deb", "D:\\pool\\main\\a.deb"},
        {"D:\\md5sum.txt", "./README", "D:\\README"},
        {"D:\\photos\\2009.md5", "img 01.jpg", "D:\\photos\\img 01.jpg"},
        {"D:\\photos\\2009.md5", "raw\\img.nef", "D:\\photos\\raw\\img.nef"},
        {"D:\\photos\\2009.md5", "../music/a.mp3", "D:\\music\\a.mp3"},
        {"D:\\photos\\2009.md5", "./raw/./b.nef", "D:\\photos\\raw\\b.nef"},
        {"D:\\photos\\2009.md5", "../../etc/passwd", std::nullopt},
        {"D:\\md5sum.txt", "..", std::nullopt},
        {"D:\\md5sum.txt", "folder/", std::nullopt},
        {"D:\\md5sum.txt", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksumTargetPath(c.list, c.name), c.path) << c.list << " " << c.name;
}

// What the rescue folder's list writes, the GNU tools and our own parser read back exactly.
TEST(GnuChecksumLine, EscapesOnlyWhatTheGnuFormNeedsAndReadsBack)
{
    struct Case {
        std::string name;
        std::string line;
    };
    // Each digest has 64 hex digits, so the parser reads every line back as SHA-256.
    const std::string hex(64, 'a');
    // Only a backslash, line feed or carriage return in the name makes the line start with a
    // backslash and escapes those characters. Spaces, non-ASCII text and everything else are
    // written as they are.
    const Case cases[] = {
        {"plain.txt", hex + "  plain.txt\n"},
        {"dir/a b.txt", hex + "  dir/a b.txt\n"},
        {"写真/一.jpg", hex + "  写真/一.jpg\n"},
        {"back\\slash", "\\" + hex + "  back\\\\slash\n"},
        {"line\nbreak", "\\" + hex + "  line\\nbreak\n"},
        {"carriage\rreturn", "\\" + hex + "  carriage\\rreturn\n"},
        {"literal \\n", "\\" + hex + "  literal \\\\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gnuChecksumLine(hex, c.name), c.line);
        const ParsedChecksumList parsed = parseChecksumList(c.line);
        ASSERT_EQ(parsed.entries.size(), 1u);
        EXPECT_EQ(parsed.entries[0].name, c.name);
        EXPECT_EQ(parsed.entries[0].expected, hex);
        EXPECT_EQ(parsed.entries[0].kind, DigestKind::Sha256);
    }
}

}  // namespace

// A list costs what the disc's files are, not what its lines are: a generated list of 200,000
// files the disc lacks, and one name given over and over, keeps a bounded few digests and lines.
TEST(ChecksumBook, AListOfManyFilesTheDiscLacksIsCountedNotKept)
{
    const std::vector<ListedFile> files = {
        {std::make_shared<const std::string>("D:\\a.bin"), 10},
        {std::make_shared<const std::string>("D:\\b.bin"), 10},
    };
    constexpr int Missing = 200000;
    constexpr int Repeats = 50;
    std::string text = Md5 + "  a.bin\n";
    for (int i = 0; i < Missing; ++i)
        text += Md5 + "  pool/f" + std::to_string(i) + ".deb\n";
    for (int i = 0; i < Repeats; ++i)
        text += Md5 + "  ./b.bin\n";

    ChecksumBook book;
    book.start(files);
    book.beginList("D:\\md5sum.txt", "D:\\md5sum.txt", 0);
    // Pieces of 65,536 bytes split lines mid-way, so the book must carry partial lines across add
    // calls.
    for (std::size_t at = 0; at < text.size(); at += 65536)
        book.add(std::string_view(text).substr(at, 65536));
    RunRecord record;
    std::vector<std::string> notes;
    book.endList(record, [&](const std::string& line) { notes.push_back(line); });

    ASSERT_EQ(record.checksumLists.size(), 1u);
    const ChecksumListRecord& list = record.checksumLists[0];
    EXPECT_EQ(list.missing, Missing);
    // entries counts a.bin's line, every missing line and b.bin's lines up to MaxDigestsPerFile;
    // the repeats past that bound are not counted.
    EXPECT_EQ(list.entries, 1 + Missing + static_cast<int>(ChecksumBook::MaxDigestsPerFile));
    EXPECT_EQ(book.expectedFor("D:\\a.bin").size(), 1u);
    EXPECT_EQ(book.expectedFor("D:\\b.bin").size(), ChecksumBook::MaxDigestsPerFile);
    // A file the disc lacks gets no digest of its own; it is only counted as missing.
    EXPECT_TRUE(book.expectedFor("D:\\pool\\f0.deb").empty());

    // The first missing files by name, the rest in one line, and the repeats past the bound.
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(ChecksumBook::MaxMissingNamed) + 2);
    const std::string name = "チェックサムリスト D:\\md5sum.txt ";
    const int firstRepeat = 2 + Missing + static_cast<int>(ChecksumBook::MaxDigestsPerFile);
    // The unused-line count is written with a literal 16, so this check agrees with the others
    // only while MaxDigestsPerFile is 16.
    EXPECT_EQ(notes.front(), name + "の " + std::to_string(Repeats - 16) +
                                 "行は同じファイルを重ねて指すため使用しません (最初は" +
                                 std::to_string(firstRepeat) + "行目)");
    EXPECT_EQ(notes[1], name + "にあるファイルがディスクにありません: D:\\pool\\f0.deb");
    EXPECT_EQ(notes.back(), name + "にあるほかの" +
                                std::to_string(Missing - ChecksumBook::MaxMissingNamed) +
                                "個のファイルもディスクにありません");
}

// A list left at a stop adds nothing, and the next list's digests stand.
TEST(ChecksumBook, AListDroppedHalfwayLeavesNothing)
{
    const std::vector<ListedFile> files = {{std::make_shared<const std::string>("D:\\a.bin"), 1}};
    ChecksumBook book;
    book.start(files);
    book.beginList("D:\\x.md5", "D:\\x.md5", 0);
    book.add(Md5 + "  a.bin\n");
    // dropList discards what add gathered for x.md5, so a.bin ends up with no digest from it.
    book.dropList();
    EXPECT_TRUE(book.expectedFor("D:\\a.bin").empty());
    book.beginList("D:\\y.md5", "D:\\y.md5", 0);
    // Without a final line end, endList must still take this last line.
    book.add(Md5 + "  a.bin");
    RunRecord record;
    // Any note fails the test, since the second list has nothing to report.
    book.endList(record, [](const std::string& line) { ADD_FAILURE() << line; });
    ASSERT_EQ(book.expectedFor("D:\\a.bin").size(), 1u);
    EXPECT_EQ(record.checksumLists.at(0).path, "D:\\y.md5");
}
