/*
 * Checks the rescue record and the rescue folder rule. formatRescueRecord and parseRescueRecord
 * must round-trip a label, a name list and a disc listing whatever characters they hold, and
 * parsing must reject text of any other shape. freeOwnFileName must avoid names already on the
 * disc's root. checkRescueFolder, run against a fake file service, must accept a folder only when
 * its top is empty or holds just what an earlier rescue's record names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/RescueFolderRule.h"
#include "fakes/FakeFileServices.h"
#include "model/RescueRecord.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

using Strings = std::vector<std::string>;

TEST(RescueRecord, ReadsBackWhatItWritesWhateverTheNamesHold)
{
    // An empty label, a plain one, and names holding a tab, line breaks, backslashes and a literal
    // backslash-n cover the escaping that the record needs.
    const RescueRecord records[] = {
        {"", {}},
        {"PHOTOS_2009", {"SHA256SUMS", "a.txt", "velloran-rescue.txt"}},
        {"tab\there", {"line\nbreak", "cr\rname", "back\\slash", "\\n literal", "写真.jpg"}},
    };
    for (const RescueRecord& record : records) {
        SCOPED_TRACE(record.label);
        const std::string text = formatRescueRecord(record);
        // One header line, one label line and one line per name; a line break inside a name must
        // never add a line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                  static_cast<std::ptrdiff_t>(record.names.size() + 2));
        const std::optional<RescueRecord> read = parseRescueRecord(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->label, record.label);
        EXPECT_EQ(read->names, record.names);
    }
}

// The listing, and the volume identity of a disc read sector by sector, come back as written.
TEST(RescueRecord, KeepsTheDiscsListingAndVolume)
{
    // One listing has no volume, and the other's volume holds a tab, '|' and '%'; both must come
    // back equal.
    const DiscListing listings[] = {{2, 5}, {7, 100, "VOL\tID|2026121418000000%00|400"}};
    for (const DiscListing& listing : listings) {
        SCOPED_TRACE(listing.volume);
        const std::optional<RescueRecord> read =
            parseRescueRecord(formatRescueRecord({"DISC", {"a.txt"}, listing}));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->listing, listing);
    }
}

TEST(RescueRecord, AnythingElseIsNoRecord)
{
    // Rejected cases: empty text, the header with nothing after it, a label line with no header
    // first, a name with no label line, and a label with an unknown backslash escape.
    for (const char* text :
         {"", "velloran rescue", "a.txt\nlabel\tX\n", "velloran rescue\nname\ta\n",
          "velloran rescue\nlabel\tbad \\q escape\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseRescueRecord(text));
    }
    // Lines of a later version are passed over.
    const std::optional<RescueRecord> later =
        parseRescueRecord("velloran rescue\nlabel\tX\nmap\tsomething\nname\ta\n");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->names, Strings{"a"});
}

TEST(RescueRecord, OwnFilesGiveWayToTheNamesOfTheDiscsRoot)
{
    // A name clashes with one on the root regardless of case. The first fallback appends
    // .velloran, and if that also clashes a counter starting at -2 is added.
    EXPECT_EQ(freeOwnFileName("SHA256SUMS", {}), "SHA256SUMS");
    EXPECT_EQ(freeOwnFileName("SHA256SUMS", {"sha256sums"}), "SHA256SUMS.velloran");
    EXPECT_EQ(freeOwnFileName("SHA256SUMS", {"SHA256SUMS", "sha256sums.VELLORAN"}),
              "SHA256SUMS.velloran-2");
    EXPECT_EQ(freeOwnFileName("velloran-rescue.txt", {"SHA256SUMS"}), "velloran-rescue.txt");
}

// The rescue folder's rule over what the folder's top holds.
TEST(RescueFolderRule, LetsInAnEmptyFolderOrOneThatHoldsOnlyAnEarlierRescue)
{
    // The record names four files, so a folder holding any subset of them plus the record counts
    // as an earlier rescue.
    const std::string record =
        formatRescueRecord({"DISC", {"SHA256SUMS", "a.txt", "b.txt", "velloran-rescue.txt"}});
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        bool accepted;
        // What a refusal names: the files no earlier rescue left there.
        std::vector<std::string> strangers = {};
    };
    // Subfolders never count. When the disc had its own velloran-rescue.txt, the record sits under
    // the .velloran name and lists both files. A record that fails to parse makes every top file a
    // stranger, itself included.
    const Case cases[] = {
        {"empty", {}, true},
        {"only folders", {{"sub\\x.txt", "x"}}, true},
        {"an earlier rescue",
         {{"a.txt", "a"}, {"SHA256SUMS", "s"}, {"velloran-rescue.txt", record}},
         true},
        {"part of one (a copy removed)", {{"b.txt", "b"}, {"velloran-rescue.txt", record}}, true},
        {"one with the record under its other name",
         {{"velloran-rescue.txt", "the disc's own"},
          {"velloran-rescue.txt.velloran",
           formatRescueRecord({"DISC", {"velloran-rescue.txt", "velloran-rescue.txt.velloran"}})}},
         true},
        {"a file of the user's",
         {{"a.txt", "a"}, {"mine.doc", "m"}, {"velloran-rescue.txt", record}},
         false,
         {"mine.doc"}},
        // A report is not the rescue's own file, whoever wrote it there.
        {"a report beside an earlier rescue",
         {{"a.txt", "a"}, {"report.tsv", "r"}, {"velloran-rescue.txt", record}, {"z", "z"}},
         false,
         {"report.tsv", "z"}},
        {"a record that is not ours",
         {{"a.txt", "a"}, {"velloran-rescue.txt", "notes"}},
         false,
         {"a.txt", "velloran-rescue.txt"}},
        {"files without a record", {{"a.txt", "a"}}, false, {"a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileServices files;
        files.addDrive('C', DriveType::Fixed);
        files.addFolder("C:\\save\\");
        for (const auto& [name, content] : c.files)
            files.addFile("C:\\save\\" + name, content);
        // Only the refusal text and the strangers list are checked, and every refusal carries the
        // same message.
        const RescueFolderCheck check = checkRescueFolder(files, "C:\\save\\");
        if (c.accepted)
            EXPECT_EQ(check.refusal, std::nullopt);
        else
            EXPECT_EQ(check.refusal, "空のフォルダを指定してください");
        EXPECT_EQ(check.strangers, c.strangers);
    }
}

}  // namespace
