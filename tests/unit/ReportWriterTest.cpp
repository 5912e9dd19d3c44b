/*
 * Checks the report layer end to end. escapeReportText and unescapeReportText must round-trip
 * every name, and tsvCell must keep a spreadsheet from reading a cell as a formula.
 * TsvReportWriter::write and JsonReportWriter::write must turn one RunRecord plus a ReportHeader
 * into exactly the rows or members expected. The helpers listed, everyKind and header build the
 * shared inputs, and tests that print times use the InUtc fixture so the stamps come out with a
 * +00:00 offset. Later tests turn on slow-read timing, map mode and sector placement one at a
 * time, and check that each adds its sections and fields only when its input is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "report/JsonReportWriter.h"
#include "report/ReportFormat.h"
#include "report/ReportText.h"
#include "report/TsvReportWriter.h"

using namespace velloran;

namespace {

// Wraps the path in a shared immutable string, the form ListedFile holds, and pairs it with the
// byte size that the report's totals add up.
ListedFile listed(std::string path, std::int64_t size)
{
    return ListedFile{std::make_shared<const std::string>(std::move(path)), size};
}

// A run with every kind of result, and names that would break a row or are not UTF-8.
RunRecord everyKind()
{
    // Every field is filled so that each TSV header row and JSON member has a known value; the
    // trailing backslashes in the root and the rescue folder must pass through unescaped.
    RunRecord run;
    run.discRoot = "D:\\";
    run.discLabel = "DISC 1";
    run.blockSize = 512;
    run.rescueMode = true;
    run.rescueFolder = "C:\\save\\";
    run.rescueChecksumList = "SHA256SUMS";
    // Seconds since the epoch; under the InUtc fixture this prints as the started stamp, and ended
    // prints exactly one minute and fifteen seconds later.
    run.started = std::chrono::system_clock::from_time_t(1'800'000'000);
    run.ended = run.started + std::chrono::seconds(75);
    run.end = RunEnd::Aborted;
    // The third value ties a file to the failures entry at that index, as the expected rows show
    // (0 gives file 2 its open error). With -1, the second value chooses the result: true gives ok
    // and false gives not reached. The five sizes sum to the 1718 bytes listed, and the 1715 bytes
    // checked leave out the 3-byte file that was never reached.
    run.files = {
        {listed("D:\\ok.txt", 700), true, -1},          {listed("D:\\tab\there", 10), true, 0},
        {listed("D:\\bad\xff\xfe.bin", 1000), true, 1}, {listed("D:\\line\nbreak 50%", 5), true, 2},
        {listed("D:\\日本語\\未.txt", 3), false, -1},
    };
    // Fields run error number, file number, result, code, first byte, last byte and message; -1
    // bytes print as empty cells and as absent JSON members. File 4 has two entries, so the errors
    // count is 4 for three failing files.
    run.failures = {
        {1, 2, FileResult::OpenError, 2, -1, -1, "オープンエラー "},
        {2, 3, FileResult::ReadError, 5, 512, 1023, "リードエラー 512～1,023の間にエラーあり"},
        {3, 4, FileResult::OtherError, 9, -1, -1, "その他のエラー (9)"},
        {4, 4, FileResult::OtherError, 17, -1, -1, "その他のエラー (17)"},
    };
    // Listing stopped at the file limit, so the header also names the first path left unlisted.
    run.limit = ListingLimit::Files;
    run.firstNotListed = "D:\\日本語\\次.txt";
    // The second value is the entry the error skipped. Only the second line has one, which gives
    // the skipped entries count of 1, and its line break must come out as %0A.
    run.otherErrors = {
        {"5 ファイルリスト作成中に、フォルダ D:\\x\\  の次のファイルの取得エラー", ""},
        {"84 ファイルリスト作成中に、フォルダ D:\\x\\ a の次のファイルの取得エラー", "D:\\x\\b\n"},
    };
    // Entries, matched, mismatched, not verifiable and missing, printed as one row in that order.
    run.checksumLists = {{"D:\\md5sum.txt", 3, 1, 0, 1, 1}};
    run.files[0].verification = Verification::Matches;
    run.files[0].digests = {{"MD5", "0123456789abcdef0123456789abcdef",
                             "0123456789abcdef0123456789abcdef", "D:\\md5sum.txt"}};
    // An empty actual digest prints as an empty TSV cell and as JSON null. Only files with a
    // verification reach the verification table, here files 1 and 3.
    run.files[2].verification = Verification::NotVerifiable;
    run.files[2].digests = {{"MD5", "fedcba9876543210fedcba9876543210", "", "D:\\md5sum.txt"}};
    return run;
}

// The version, mount point and device fill their header rows. The read-through and sector fields
// keep their defaults, so the full-report tests see no sector rows or columns.
ReportHeader header()
{
    ReportHeader h;
    h.version = "1.04";
    h.mountPoint = "/media/DISC 1";
    h.device = "/dev/sr0";
    return h;
}

// Fixture that forces the process time zone to UTC before each test, so local-time stamps print
// with a +00:00 offset on any machine; both branches set TZ and then make the C library reread it.
struct InUtc : ::testing::Test {
    void SetUp() override
    {
#ifdef _WIN32
        _putenv_s("TZ", "UTC0");
        _tzset();
#else
        setenv("TZ", "UTC", 1);
        tzset();
#endif
    }
};

}  // namespace

TEST(ReportText, EscapesWhatWouldBreakARowAndRoundTrips)
{
    // Each pair is raw text and its escaped form. Tab, line breaks, NUL, DEL and '%' become %XX
    // with upper-case hex, and every byte of a cut-short, overlong, surrogate or out-of-range
    // UTF-8 sequence is escaped on its own. Valid multibyte text, including the four-byte
    // character, stays as it is. Escaping '%' itself is what lets unescaping return the exact raw
    // bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\plain\\name.txt", "D:\\plain\\name.txt"},
        {"日本語 ファイル～", "日本語 ファイル～"},
        {"a\tb\nc\rd", "a%09b%0Ac%0Dd"},
        {"100%", "100%25"},
        {std::string("nul\0del\x7f", 8), "nul%00del%7F"},
        {"bad\xff\xfe", "bad%FF%FE"},
        {"\xe6\x97", "%E6%97"},                // a sequence cut short
        {"\xc0\xaf", "%C0%AF"},                // an overlong "/"
        {"\xed\xa0\x80", "%ED%A0%80"},         // a surrogate
        {"\xf4\x90\x80\x80", "%F4%90%80%80"},  // past U+10FFFF
        {"\xf0\x9f\x92\xbf", "\xf0\x9f\x92\xbf"},
    };
    // Both directions are checked per case, and the escaped form is streamed so that a failure
    // names its case.
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(escapeReportText(raw), escaped) << escaped;
        EXPECT_EQ(unescapeReportText(escaped), raw) << escaped;
    }
    // A '%' not followed by two hex digits is left as it stands rather than rejected, so this text
    // comes back unchanged.
    EXPECT_EQ(unescapeReportText("50% off %zz"), "50% off %zz");
}

// Characters that end a line or turn text around for some readers, each by name; their
// neighbours stay as they are.
TEST(ReportText, EscapesLineAndDirectionControls)
{
    // Each escaped range is bracketed by its first and last member and by the code point just
    // outside it, so a range drawn one code point too wide or too narrow fails here.
    const std::pair<std::string, std::string> cases[] = {
        {"\xc2\x80", "%C2%80"},  // U+0080, the first C1 control
        {"a\xc2\x85"
         "b",
         "a%C2%85b"},                                         // U+0085 NEXT LINE
        {"\xc2\x9f", "%C2%9F"},                               // U+009F, the last C1 control
        {"\xc2\xa0", "\xc2\xa0"},                             // U+00A0 NO-BREAK SPACE stays
        {"\xe2\x80\xa7", "\xe2\x80\xa7"},                     // U+2027 stays
        {"\xe2\x80\xa8", "%E2%80%A8"},                        // U+2028 LINE SEPARATOR
        {"\xe2\x80\xa9", "%E2%80%A9"},                        // U+2029 PARAGRAPH SEPARATOR
        {"\xe2\x80\xaa", "%E2%80%AA"},                        // U+202A LEFT-TO-RIGHT EMBEDDING
        {"\xe2\x80\xab", "%E2%80%AB"},                        // U+202B RIGHT-TO-LEFT EMBEDDING
        {"\xe2\x80\xac", "%E2%80%AC"},                        // U+202C POP DIRECTIONAL FORMATTING
        {"\xe2\x80\xad", "%E2%80%AD"},                        // U+202D LEFT-TO-RIGHT OVERRIDE
        {"evil\xe2\x80\xaetxt.exe", "evil%E2%80%AEtxt.exe"},  // U+202E RIGHT-TO-LEFT OVERRIDE
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},                     // U+202F stays
        {"\xe2\x81\xa5", "\xe2\x81\xa5"},                     // U+2065 stays
        {"\xe2\x81\xa6", "%E2%81%A6"},                        // U+2066 LEFT-TO-RIGHT ISOLATE
        {"\xe2\x81\xa7", "%E2%81%A7"},                        // U+2067 RIGHT-TO-LEFT ISOLATE
        {"\xe2\x81\xa8", "%E2%81%A8"},                        // U+2068 FIRST STRONG ISOLATE
        {"\xe2\x81\xa9", "%E2%81%A9"},                        // U+2069 POP DIRECTIONAL ISOLATE
        {"\xe2\x81\xaa", "\xe2\x81\xaa"},                     // U+206A stays
    };
    // As in the first test, every escaped form must also unescape back to its raw bytes.
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(escapeReportText(raw), escaped) << escaped;
        EXPECT_EQ(unescapeReportText(escaped), raw) << escaped;
    }
}

// Each character that could break a row or turn a name around, in every place a text from the
// disc or the mount table reaches a report: the label, the mount point, the device, a file's
// path and its rescue note, an other-error line and its skipped entry.
TEST(ReportText, EveryPlaceEscapesEveryControl)
{
    // Each control is paired with the escaped form that every report field must show in its place.
    const std::pair<std::string, std::string> controls[] = {
        {"\t", "%09"},
        {"\n", "%0A"},
        {"\r", "%0D"},
        {"\x7f", "%7F"},
        {"\xc2\x85", "%C2%85"},
        {"\xe2\x80\xa8", "%E2%80%A8"},
        {"\xe2\x80\xa9", "%E2%80%A9"},
        {"\xe2\x80\xaa", "%E2%80%AA"},
        {"\xe2\x80\xab", "%E2%80%AB"},
        {"\xe2\x80\xac", "%E2%80%AC"},
        {"\xe2\x80\xad", "%E2%80%AD"},
        {"\xe2\x80\xae", "%E2%80%AE"},
        {"\xe2\x81\xa6", "%E2%81%A6"},
        {"\xe2\x81\xa7", "%E2%81%A7"},
        {"\xe2\x81\xa8", "%E2%81%A8"},
        {"\xe2\x81\xa9", "%E2%81%A9"},
    };
    // A fresh minimal run for each control keeps a failure tied to one character, and SCOPED_TRACE
    // names that character in every failing expectation.
    for (const auto& [raw, escaped] : controls) {
        SCOPED_TRACE(escaped);
        RunRecord run;
        run.discRoot = "D:\\";
        run.discLabel = "label" + raw;
        run.end = RunEnd::SkippedEntries;
        run.files = {{listed("D:\\name" + raw, 1), true, -1}};
        run.otherErrors = {{"line" + raw, "D:\\skipped" + raw}};
        // A rescue note names a map after the disc's file.
        run.mapMode = true;
        // Rescue mode together with map mode and a partial rescue state is what makes the writers
        // emit the rescue note, as the map-mode test below also shows.
        run.rescueMode = true;
        run.files[0].rescue = RescueState::Partial;
        run.files[0].rescueNote = "note" + raw;
        // The mount point and device come from the mount table, not the disc, so the writers must
        // escape them too.
        ReportHeader where;
        where.mountPoint = "/media/mount" + raw;
        where.device = "device" + raw;
        const std::string tsv = TsvReportWriter::write(run, where);
        const std::string json = JsonReportWriter::write(run, where);
        // Each escaped text is searched with its prefix, so a match proves the escape landed in
        // that particular field.
        for (const std::string& text :
             {"label" + escaped, "/media/mount" + escaped, "device" + escaped, "name" + escaped,
              "line" + escaped, "skipped" + escaped, "note" + escaped}) {
            EXPECT_NE(tsv.find(text), std::string::npos) << text;
            EXPECT_NE(json.find(text), std::string::npos) << text;
        }
        // Tabs and line breaks are the formats' own; everything else never appears raw.
        if (raw != "\t" && raw != "\n") {
            EXPECT_EQ(tsv.find(raw), std::string::npos);
            EXPECT_EQ(json.find(raw), std::string::npos);
        }
    }
}

// A spreadsheet runs a cell that starts with "=", "+", "-" or "@" as a formula.
TEST(ReportText, TsvCellsNeverStartAFormula)
{
    // A leading single quote marks a cell as text. It goes before '=', '+', '-' or '@', and also
    // before an existing quote. Only the first character counts, so a '=' deeper in a path is left
    // alone. The cell is escaped as well, as the tab in the seventh case shows.
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+1+cmd", "'+1+cmd"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-", "'-"},
        {"'kept", "''kept"},  // so that dropping one leading "'" always gives the text back
        {"=\tx", "'=%09x"},
        {"-5", "-5"},  // a plain number is no formula
        {"1234", "1234"},
        {"D:\\=x\\@y", "D:\\=x\\@y"},
        {"", ""},
        {"MYDISC", "MYDISC"},
    };
    for (const auto& [raw, cell] : cases)
        EXPECT_EQ(tsvCell(raw), cell) << raw;
}

TEST(ReportText, TsvGuardsEveryTextButJsonKeepsIt)
{
    // The TSV writer quotes a label, device or other-error line that would start a formula, but
    // leaves a mount point whose '=' is not its first character. The JSON string keeps the raw
    // label, with only JSON's own quote escaping.
    RunRecord run;
    run.discRoot = "D:\\";
    run.discLabel = "=HYPERLINK(\"http://x\")";
    run.end = RunEnd::OtherErrors;
    run.otherErrors = {{"-1 broken", ""}};
    ReportHeader where;
    where.mountPoint = "/media/=x";
    where.device = "@dev";
    const std::string tsv = TsvReportWriter::write(run, where);
    // The other-error row is searched together with the blank line before it, so it matches the
    // first cell of that section and no other row.
    for (const char* row : {"label\t'=HYPERLINK(\"http://x\")\n", "device\t'@dev\n",
                            "mount point\t/media/=x\n", "\n'-1 broken\t\n", "end\tother errors\n"})
        EXPECT_NE(tsv.find(row), std::string::npos) << row << tsv;
    const std::string json = JsonReportWriter::write(run, where);
    EXPECT_NE(json.find("\"label\": \"=HYPERLINK(\\\"http://x\\\")\""), std::string::npos) << json;
}

TEST_F(InUtc, TsvHasEveryFieldAndNoBrokenRow)
{
    // Compared whole, so any change to row order, header names or cell formatting fails. The UTF-8
    // byte order mark comes first, then one name-value row per header field. After a blank line
    // come the files, errors, other errors, checksum list and verification sections, each with its
    // own header row.
    const std::string expected =
        "\xEF\xBB\xBF"
        "program\tVelloran\n"
        "version\t1.04\n"
        "drive\tD:\\\n"
        "label\tDISC 1\n"
        "mount point\t/media/DISC 1\n"
        "device\t/dev/sr0\n"
        "block size\t512\n"
        "rescue mode\ton\n"
        "rescue folder\tC:\\save\\\n"
        "rescue checksum list\tSHA256SUMS\n"
        "started\t2027-01-15T08:00:00+00:00\n"
        "ended\t2027-01-15T08:01:15+00:00\n"
        "end\taborted\n"
        "limit\tfiles\n"
        "first not listed\tD:\\日本語\\次.txt\n"
        "files listed\t5\n"
        "bytes listed\t1718\n"
        "files checked\t4\n"
        "bytes checked\t1715\n"
        "files ok\t1\n"
        "errors\t4\n"
        "other errors\t2\n"
        "skipped entries\t1\n"
        "\n"
        "No\tFile\tSize\tResult\tCode\tFirst byte\tLast byte\tMessage\n"
        "1\tD:\\ok.txt\t700\tok\t\t\t\t\n"
        "2\tD:\\tab%09here\t10\topen error\t2\t\t\tオープンエラー \n"
        "3\tD:\\bad%FF%FE.bin\t1000\tread error\t5\t512\t1023\t"
        "リードエラー 512～1,023の間にエラーあり\n"
        "4\tD:\\line%0Abreak 50%25\t5\tother error\t9\t\t\tその他のエラー (9)\n"
        "5\tD:\\日本語\\未.txt\t3\tnot reached\t\t\t\t\n"
        "\n"
        "Error No\tFile No\tFile\tResult\tCode\tFirst byte\tLast byte\tMessage\n"
        "1\t2\tD:\\tab%09here\topen error\t2\t\t\tオープンエラー \n"
        "2\t3\tD:\\bad%FF%FE.bin\tread error\t5\t512\t1023\t"
        "リードエラー 512～1,023の間にエラーあり\n"
        "3\t4\tD:\\line%0Abreak 50%25\tother error\t9\t\t\tその他のエラー (9)\n"
        "4\t4\tD:\\line%0Abreak 50%25\tother error\t17\t\t\tその他のエラー (17)\n"
        "\n"
        "Other errors\tSkipped entry\n"
        "5 ファイルリスト作成中に、フォルダ D:\\x\\  の次のファイルの取得エラー\t\n"
        "84 ファイルリスト作成中に、フォルダ D:\\x\\ a の次のファイルの取得エラー\tD:\\x\\b%0A\n"
        "\n"
        "Checksum list\tEntries\tMatched\tMismatched\tNot verifiable\tMissing\n"
        "D:\\md5sum.txt\t3\t1\t0\t1\t1\n"
        "\n"
        "File No\tFile\tVerification\tAlgorithm\tExpected\tActual\tList\n"
        "1\tD:\\ok.txt\tmatches\tMD5\t0123456789abcdef0123456789abcdef\t0123456789abcdef0123456789abcdef\tD:\\md5sum.txt\n"
        "3\tD:\\bad%FF%FE.bin\tnot verifiable\tMD5\tfedcba9876543210fedcba9876543210\t\tD:\\md5sum.txt\n";
    // The header counts follow from everyKind: 5 listed, 4 checked, 1 ok (the only checked file
    // with no failure), 4 errors (one per failure entry), 2 other errors and 1 skipped entry.
    EXPECT_EQ(TsvReportWriter::write(everyKind(), header()), expected);
}

TEST_F(InUtc, JsonHasEveryFieldAndIsValidUtf8)
{
    // The members mirror the TSV rows in snake_case. code, first_byte, last_byte and message
    // appear only when a file has them, while slow_limit_seconds is written as 0 even when no
    // limit was set.
    const std::string expected = R"json({
  "program": "Velloran",
  "version": "1.04",
  "drive": {"root": "D:\\", "label": "DISC 1", "mount_point": "/media/DISC 1", "device": "/dev/sr0"},
  "block_size": 512,
  "slow_limit_seconds": 0,
  "rescue_mode": true,
  "rescue_folder": "C:\\save\\",
  "rescue_checksum_list": "SHA256SUMS",
  "started": "2027-01-15T08:00:00+00:00",
  "ended": "2027-01-15T08:01:15+00:00",
  "end": "aborted",
  "limit": "files",
  "first_not_listed": "D:\\日本語\\次.txt",
  "counts": {"files_listed": 5, "bytes_listed": 1718, "files_checked": 4, "bytes_checked": 1715, "files_ok": 1, "errors": 4, "other_errors": 2, "skipped_entries": 1},
  "checksum_lists": [{"path": "D:\\md5sum.txt", "entries": 3, "matched": 1, "mismatched": 0, "not_verifiable": 1, "missing": 1}],
  "files": [
    {"number": 1, "path": "D:\\ok.txt", "size": 700, "result": "ok", "verification": "matches", "digests": [{"algorithm": "MD5", "expected": "0123456789abcdef0123456789abcdef", "actual": "0123456789abcdef0123456789abcdef", "list": "D:\\md5sum.txt"}]},
    {"number": 2, "path": "D:\\tab%09here", "size": 10, "result": "open_error", "code": 2, "message": "オープンエラー "},
    {"number": 3, "path": "D:\\bad%FF%FE.bin", "size": 1000, "result": "read_error", "code": 5, "first_byte": 512, "last_byte": 1023, "message": "リードエラー 512～1,023の間にエラーあり", "verification": "not_verifiable", "digests": [{"algorithm": "MD5", "expected": "fedcba9876543210fedcba9876543210", "actual": null, "list": "D:\\md5sum.txt"}]},
    {"number": 4, "path": "D:\\line%0Abreak 50%25", "size": 5, "result": "other_error", "code": 9, "message": "その他のエラー (9)"},
    {"number": 5, "path": "D:\\日本語\\未.txt", "size": 3, "result": "not_reached"}
  ],
  "errors": [
    {"number": 1, "file": 2, "path": "D:\\tab%09here", "result": "open_error", "code": 2, "message": "オープンエラー "},
    {"number": 2, "file": 3, "path": "D:\\bad%FF%FE.bin", "result": "read_error", "code": 5, "first_byte": 512, "last_byte": 1023, "message": "リードエラー 512～1,023の間にエラーあり"},
    {"number": 3, "file": 4, "path": "D:\\line%0Abreak 50%25", "result": "other_error", "code": 9, "message": "その他のエラー (9)"},
    {"number": 4, "file": 4, "path": "D:\\line%0Abreak 50%25", "result": "other_error", "code": 17, "message": "その他のエラー (17)"}
  ],
  "other_errors": [
    {"message": "5 ファイルリスト作成中に、フォルダ D:\\x\\  の次のファイルの取得エラー"},
    {"message": "84 ファイルリスト作成中に、フォルダ D:\\x\\ a の次のファイルの取得エラー", "skipped_entry": "D:\\x\\b%0A"}
  ]
}
)json";
    // The same members in the same order with the same values; the layout is the library's.
    // Parsing also fails on any byte that is not valid UTF-8.
    const std::string json = JsonReportWriter::write(everyKind(), header());
    // ordered_json keeps member order, so equality checks order as well as values while ignoring
    // whitespace.
    EXPECT_EQ(nlohmann::ordered_json::parse(json), nlohmann::ordered_json::parse(expected)) << json;
    // The only layout check is that the text ends with the closing brace and a newline.
    EXPECT_TRUE(json.ends_with("}\n"));
}

// Reads' times: each read file's slowest read, and its ranges slower than the limit.
TEST_F(InUtc, SlowReadsInBothFormats)
{
    RunRecord run = everyKind();
    // A limit of one second turns on both timing sections. Times keep three decimals, so 0.01234
    // becomes 0.012, and 1.50049 becomes 1.500 in TSV and 1.5 in JSON; the limit itself prints as
    // 1.000.
    run.slowLimit = 1;
    run.files[0].slowestRead = 0.01234;
    run.files[2].slowestRead = 3.2;
    // Each slow range is an inclusive byte span with the slowest read seen inside it.
    run.files[2].slowRanges = {{0, 511, 3.2}, {1024, 1535, 1.50049}};

    const std::string tsv = TsvReportWriter::write(run, header());
    const std::string tail =
        "\n"
        "File No\tFile\tSlowest read\n"
        "1\tD:\\ok.txt\t0.012\n"
        "3\tD:\\bad%FF%FE.bin\t3.200\n"
        "\n"
        "File No\tFile\tSlow from byte\tSlow to byte\tSlowest read\tSlow limit\n"
        "3\tD:\\bad%FF%FE.bin\t0\t511\t3.200\t1.000\n"
        "3\tD:\\bad%FF%FE.bin\t1024\t1535\t1.500\t1.000\n";
    // Only the tail is checked, because both timing sections come after everything else. The first
    // lists each file with a slowest read, and the second gives one row per slow range with the
    // limit repeated on each row.
    EXPECT_TRUE(tsv.ends_with(tail)) << tsv;

    const auto json = nlohmann::ordered_json::parse(JsonReportWriter::write(run, header()));
    EXPECT_EQ(json["slow_limit_seconds"], 1.0);
    EXPECT_EQ(json["files"][0]["slowest_read_seconds"], 0.012);
    // A file that was read but had no slow range still gets an empty array rather than no member.
    EXPECT_EQ(json["files"][0]["slow_ranges"], nlohmann::ordered_json::array());
    EXPECT_EQ(json["files"][2]["slowest_read_seconds"], 3.2);
    EXPECT_EQ(json["files"][2]["slow_ranges"], nlohmann::ordered_json::parse(R"([
        {"first_byte": 0, "last_byte": 511, "slowest_read_seconds": 3.2},
        {"first_byte": 1024, "last_byte": 1535, "slowest_read_seconds": 1.5}])"));
    // A file never read has no timing.
    EXPECT_FALSE(json["files"][1].contains("slowest_read_seconds"));
}

TEST_F(InUtc, AnEmptyRunWritesEmptySections)
{
    // A default run with no files, failures or times checks that the list sections still appear
    // empty and that unset texts print as empty values.
    RunRecord run;
    run.discRoot = "E:\\";
    run.end = RunEnd::Normal;
    const std::string json = JsonReportWriter::write(run, header());
    // The three empty arrays must close the document in this order, with the writer's two-space
    // indent.
    EXPECT_NE(json.find("\"files\": [],\n  \"errors\": [],\n  \"other_errors\": []\n}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"started\": \"\""), std::string::npos);
    const std::string tsv = TsvReportWriter::write(run, header());
    EXPECT_NE(tsv.find("rescue folder\t\nrescue checksum list\t\n"), std::string::npos);
    // The TSV ends at the other-errors header, so the checksum list and verification sections are
    // left out when they have no rows.
    EXPECT_TRUE(tsv.ends_with("\n\nOther errors\tSkipped entry\n")) << tsv;
    // When listing was not cut short, limit prints as none and the first-not-listed cell stays
    // empty.
    EXPECT_NE(tsv.find("end\tnormal\nlimit\tnone\nfirst not listed\t\n"), std::string::npos);
}

TEST(ReportFormat, ByNameAndByExtension)
{
    // Names match regardless of case, and an unknown name gives nullopt. For files only the last
    // suffix counts, again regardless of case, and any other name falls back to TSV, including a
    // bare "json" with no dot.
    EXPECT_EQ(reportFormatNamed("json"), ReportFormat::Json);
    EXPECT_EQ(reportFormatNamed("TSV"), ReportFormat::Tsv);
    EXPECT_EQ(reportFormatNamed("csv"), std::nullopt);
    EXPECT_EQ(reportFormatForFile("/tmp/a.JSON"), ReportFormat::Json);
    EXPECT_EQ(reportFormatForFile("a.tsv"), ReportFormat::Tsv);
    EXPECT_EQ(reportFormatForFile("a.json.txt"), ReportFormat::Tsv);
    EXPECT_EQ(reportFormatForFile("json"), ReportFormat::Tsv);
}

TEST_F(InUtc, MapModeGivesEachFileItsStateAndRanges)
{
    // Map mode adds a per-file table of status, rescue state and rescue note, plus a table of each
    // file's byte ranges.
    RunRecord run;
    run.discRoot = "D:\\";
    run.blockSize = 512;
    run.slowLimit = 1;
    run.mapMode = true;
    run.retries = 2;
    run.end = RunEnd::TimeLimit;
    run.files = {{listed("D:\\whole.bin", 3000), true, -1},
                 {listed("D:\\holed.bin", 10240), true, 0},
                 {listed("D:\\later.bin", 100), false, -1}};
    // Each map entry is offset, length and status. whole.bin is read in one piece, while holed.bin
    // has a read, an unreadable and an untried range.
    run.files[0].map = RangeMap{3000, '+', 1, {{0, 3000, RangeStatus::Read}}};
    run.files[1].map = RangeMap{4096,
                                '-',
                                2,
                                {{0, 4096, RangeStatus::Read},
                                 {4096, 2048, RangeStatus::Unreadable},
                                 {6144, 4096, RangeStatus::Untried}}};
    run.files[1].slowestRead = 2.5;
    run.rescueMode = true;
    run.files[0].rescue = RescueState::Copied;
    run.files[1].rescue = RescueState::Partial;
    run.files[1].rescueNote = "holed.bin.map";
    // The slow range covers bytes 2048 to 4095 of the first read range. The writers therefore
    // split that 4096-byte range into 0 plus 2048 read and 2048 plus 2048 read slow, and the later
    // ranges pass through unchanged.
    run.files[1].slowRanges = {{2048, 4095, 2.5}};
    run.failures = {
        {1, 2, FileResult::ReadError, 5, 4096, 6143, "リードエラー 4,096～6,143の間にエラーあり"}};

    const std::string tsv = TsvReportWriter::write(run, header());
    // In map mode, rows for map mode and retries follow the rescue mode row, before the rescue
    // folder row.
    EXPECT_NE(tsv.find("rescue mode\ton\nmap mode\ton\nretries\t2\nrescue folder\t\n"),
              std::string::npos)
        << tsv;
    EXPECT_NE(tsv.find("end\ttime limit\n"), std::string::npos) << tsv;
    // A map with any unreadable or untried range gives status partial, a fully read map gives ok,
    // and an unreached file gives not reached. A file with no rescue state gets an empty rescue
    // cell.
    const std::string sections = "\n"
                                 "File No\tFile\tStatus\tRescue\tRescue note\n"
                                 "1\tD:\\whole.bin\tok\tcopied\t\n"
                                 "2\tD:\\holed.bin\tpartial\tpartial\tholed.bin.map\n"
                                 "3\tD:\\later.bin\tnot reached\t\t\n"
                                 "\n"
                                 "File No\tFile\tOffset\tLength\tRange status\n"
                                 "1\tD:\\whole.bin\t0\t3000\tread\n"
                                 "2\tD:\\holed.bin\t0\t2048\tread\n"
                                 "2\tD:\\holed.bin\t2048\t2048\tread slow\n"
                                 "2\tD:\\holed.bin\t4096\t2048\tunreadable\n"
                                 "2\tD:\\holed.bin\t6144\t4096\tuntried\n"
                                 "\n";
    EXPECT_NE(tsv.find(sections), std::string::npos) << tsv;

    const auto json = nlohmann::ordered_json::parse(JsonReportWriter::write(run, header()));
    EXPECT_EQ(json["map_mode"], true);
    EXPECT_EQ(json["retries"], 2);
    EXPECT_EQ(json["end"], "time_limit");
    EXPECT_EQ(json["files"][0]["status"], "ok");
    EXPECT_EQ(json["files"][1]["status"], "partial");
    EXPECT_EQ(json["files"][1]["ranges"], nlohmann::ordered_json::parse(R"([
        {"offset": 0, "length": 2048, "status": "read"},
        {"offset": 2048, "length": 2048, "status": "read_slow"},
        {"offset": 4096, "length": 2048, "status": "unreadable"},
        {"offset": 6144, "length": 4096, "status": "untried"}])"));
    EXPECT_EQ(json["files"][2]["status"], "not_reached");
    EXPECT_EQ(json["files"][1]["rescue"], "partial");
    EXPECT_EQ(json["files"][1]["rescue_note"], "holed.bin.map");
    // The file with no rescue state gets JSON null, and the unreached file still gets an empty
    // ranges array.
    EXPECT_EQ(json["files"][2]["rescue"], nullptr);
    EXPECT_EQ(json["files"][2]["ranges"], nlohmann::ordered_json::array());

    // Other runs read as they always did.
    run.mapMode = false;
    // With map mode off, neither the map rows nor the ranges member are written, even though the
    // file still holds a map.
    EXPECT_EQ(TsvReportWriter::write(run, header()).find("map mode"), std::string::npos);
    EXPECT_FALSE(
        nlohmann::ordered_json::parse(JsonReportWriter::write(run, header()))["files"][1].contains(
            "ranges"));
}

TEST_F(InUtc, MapModeTellsAFileReadWholeThatDiffersFromItsList)
{
    // The file's map is fully read, yet its failure is a checksum mismatch. Both status and result
    // follow the failure, and the rescue note explains why the file was not copied.
    RunRecord run;
    run.discRoot = "D:\\";
    run.blockSize = 512;
    run.slowLimit = 1;
    run.mapMode = true;
    run.rescueMode = true;
    run.end = RunEnd::Errors;
    run.files = {{listed("D:\\other.bin", 3000), true, 0}};
    run.files[0].map = RangeMap{3000, '+', 1, {{0, 3000, RangeStatus::Read}}};
    run.files[0].rescue = RescueState::NotCopied;
    run.files[0].rescueNote = "its content differs from its checksum list";
    run.failures = {{1, 1, FileResult::ChecksumMismatch, 0, -1, -1, "内容が一致しません (MD5)"}};

    const std::string tsv = TsvReportWriter::write(run, header());
    EXPECT_NE(tsv.find("1\tD:\\other.bin\tchecksum mismatch\tnot copied\tits content differs "
                       "from its checksum list\n"),
              std::string::npos)
        << tsv;
    const auto json = nlohmann::ordered_json::parse(JsonReportWriter::write(run, header()));
    EXPECT_EQ(json["files"][0]["status"], "checksum_mismatch");
    EXPECT_EQ(json["files"][0]["result"], "checksum_mismatch");
}

// A disc read sector by sector: the drive says how and how large its volume is, each file where
// it lies, and each failed block or map range the disc's sector holding its first byte.
TEST_F(InUtc, ADiscReadSectorBySectorPlacesEachFileOnIt)
{
    // The sector fields live on the ReportHeader, not on the run: readThrough, volumeSectors, the
    // extentsOf lookup and unreadableFolders.
    RunRecord run;
    run.discRoot = "D:\\";
    run.blockSize = 4096;
    run.mapMode = true;
    run.end = RunEnd::Errors;
    run.files = {{listed("D:\\a.bin", 10240), true, 0}, {listed("D:\\empty", 0), true, -1}};
    // a.bin lies in sectors 100-2 and 300-1; its fifth sector (byte 8,192 on) is 301.
    run.files[0].map = RangeMap{
        10240, '-', 1, {{0, 8192, RangeStatus::Read}, {8192, 2048, RangeStatus::Unreadable}}};
    // The failure starts at byte 8192. Spreading 10240 bytes over 3 plus 2 sectors gives 2048-byte
    // sectors, so 8192 / 2048 = 4 makes it the fifth sector, which comes after 100, 101, 102 and
    // 300 and is therefore 301.
    run.failures = {{1, 1, FileResult::ReadError, 5, 8192, 10239, "リードエラー"}};
    ReportHeader where = header();
    where.readThrough = "device";
    where.volumeSectors = 400;
    where.extentsOf = [](const std::string& path) {
        return path == "D:\\a.bin" ? std::vector<SectorRun>{{100, 3}, {300, 2}}
                                   : std::vector<SectorRun>{};
    };
    where.unreadableFolders = {{"D:\\lost\\", {{40, 1}}}};

    const auto json = nlohmann::ordered_json::parse(JsonReportWriter::write(run, where));
    EXPECT_EQ(json["drive"]["read_through"], "device");
    EXPECT_EQ(json["drive"]["volume_sectors"], 400);
    EXPECT_EQ(json["files"][0]["extents"], nlohmann::ordered_json::parse(R"([
        {"first_sector": 100, "sectors": 3}, {"first_sector": 300, "sectors": 2}])"));
    EXPECT_EQ(json["files"][1]["extents"], nlohmann::ordered_json::array());
    // A file's first_sector is the sector of its first failed byte, the same value its error row
    // carries.
    EXPECT_EQ(json["files"][0]["first_sector"], 301);
    EXPECT_EQ(json["errors"][0]["first_sector"], 301);
    // Each map range also gets the sector holding its offset, so offset 0 maps to sector 100.
    EXPECT_EQ(json["files"][0]["ranges"], nlohmann::ordered_json::parse(R"([
        {"offset": 0, "length": 8192, "status": "read", "first_sector": 100},
        {"offset": 8192, "length": 2048, "status": "unreadable", "first_sector": 301}])"));
    EXPECT_EQ(json["unreadable_folders"], nlohmann::ordered_json::parse(R"([
        {"path": "D:\\lost\\", "extents": [{"first_sector": 40, "sectors": 1}]}])"));

    const std::string tsv = TsvReportWriter::write(run, where);
    // The TSV adds read-through and volume-sector header rows and a First sector column to the
    // files, errors and ranges tables. It also adds sections for each file's extents and for each
    // unreadable folder's extents.
    for (const char* rows :
         {"device\t/dev/sr0\nread through\tdevice\nvolume sectors\t400\n",
          "No\tFile\tSize\tResult\tCode\tFirst byte\tLast byte\tMessage\tFirst sector\n"
          "1\tD:\\a.bin\t10240\tread error\t5\t8192\t10239\tリードエラー\t301\n"
          "2\tD:\\empty\t0\tok\t\t\t\t\t\n",
          "\t8192\t10239\tリードエラー\t301\n\n",
          "File No\tFile\tOffset\tLength\tRange status\tFirst sector\n"
          "1\tD:\\a.bin\t0\t8192\tread\t100\n"
          "1\tD:\\a.bin\t8192\t2048\tunreadable\t301\n",
          "\nFile No\tFile\tFirst sector\tSectors\n"
          "1\tD:\\a.bin\t100\t3\n"
          "1\tD:\\a.bin\t300\t2\n"
          "\nUnreadable folder\tFirst sector\tSectors\n"
          "D:\\lost\\\t40\t1\n"})
        EXPECT_NE(tsv.find(rows), std::string::npos) << rows << "\n" << tsv;

    // A disc read through its file system: only how it was read.
    where.volumeSectors = -1;
    where.extentsOf = nullptr;
    where.readThrough = "file system";
    // With no volume size (-1) and no extents lookup, only read_through is written. Every sector
    // member and column is left out, and so is the unreadable folders section, even though
    // unreadableFolders is still set.
    const auto plain = nlohmann::ordered_json::parse(JsonReportWriter::write(run, where));
    EXPECT_EQ(plain["drive"]["read_through"], "file system");
    EXPECT_FALSE(plain["drive"].contains("volume_sectors"));
    EXPECT_FALSE(plain["files"][0].contains("extents"));
    EXPECT_FALSE(plain["errors"][0].contains("first_sector"));
    EXPECT_FALSE(plain.contains("unreadable_folders"));
    EXPECT_EQ(TsvReportWriter::write(run, where).find("First sector"), std::string::npos);
}
