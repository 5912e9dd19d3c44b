/*
 * These tests exercise checksum verification inside the check run. Lists found on the disc or
 * named in settings are read first, and their entries are matched to listed files. Each file's
 * digests come from the same blocks the check reads. A FakeDigests object is set as the digest
 * maker; with none set, lists are read as plain files. Tests assert each file's Verification and
 * FileResult, the digest records, error rows, other-error lines, per-list counts, what rescue
 * copies, and how aborts and the time limit cut list reading short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "RunTexts.h"
#include "fakes/FakeApp.h"
#include "fakes/FakeDigests.h"
#include "mainform/ReadWait.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

// The other errors' lines; none of these leaves out an entry of the listing.
std::vector<std::string> linesOf(const std::vector<OtherError>& errors)
{
    std::vector<std::string> lines;
    for (const OtherError& error : errors) {
        EXPECT_EQ(error.skippedEntry, "") << error.line;
        lines.push_back(error.line);
    }
    return lines;
}

std::string md5(std::string_view bytes) { return FakeDigests::of(DigestKind::Md5, bytes); }
std::string sha256(std::string_view bytes) { return FakeDigests::of(DigestKind::Sha256, bytes); }

// 1,300 bytes that differ from block to block, so a block fed twice or out of turn shows.
std::string pattern(std::size_t size, char seed)
{
    // Byte i is seed + (i × 7 mod 251). Because 512 mod 251 is 10, the same offset in consecutive
    // 512-byte blocks holds different bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

struct Verify : ::testing::Test {
    FakeApp app;
    FakeDigests digests;
    // good takes three reads of 512, 512 and 276 bytes, bad takes two (512 and 188), and deep
    // takes one of 10.
    const std::string good = pattern(1300, 'a');
    const std::string bad = pattern(700, 'b');
    const std::string deep = pattern(10, 'c');

    void SetUp() override
    {
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        // Setting the digest maker turns checksum lists on for the fixture's runs.
        app.files.digestMaker = &digests;
    }
    void run()
    {
        app.form.start();
        app.form.startCheck();
    }
    const FileRecord& record(const std::string& path)
    {
        // Looks a path up in the last run's records. It throws out_of_range when the run made no
        // record for that path, so a wrong path fails loudly.
        for (const FileRecord& file : app.form.state().lastRun.files)
            if (*file.file.path == path)
                return file;
        throw std::out_of_range(path);
    }
    std::vector<std::string> errorRows() const
    {
        std::vector<std::string> out;
        for (int r = 1; r <= app.errorList.rowCount(); ++r)
            out.push_back(app.errorList.cell(r, 2) + "|" + app.errorList.cell(r, 3));
        return out;
    }
};

}  // namespace

TEST_F(Verify, EachFileGetsTheStatusItsListsAndItsReadGiveIt)
{
    // The Debian form at the root, and a per-folder list in the BSD form with a mixed-case name.
    app.files.addFile("D:\\md5sum.txt", "" + md5(good) + "  ./good.bin\n" + md5("not it") +
                                            "  ./bad.bin\n" + md5("") + "  ./gone.txt\n" +
                                            md5(bad) + "  ./unreadable.bin\n");
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\bad.bin", bad);
    app.files.addFile("D:\\unreadable.bin", bad);
    app.files.addFile("D:\\plain.txt", "in no list");
    app.files.addFile("D:\\sub\\deep.dat", deep);
    app.files.addFile("D:\\sub\\SHA256SUMS", "SHA256 (deep.dat) = " + sha256(deep) + "\r\n");
    // The read at 600 falls in the second block, so unreadable.bin errors with range 512 to 1,023
    // and its digest cannot be finished. It is NotVerifiable with an empty actual value, and its
    // error row is the read error, not a mismatch.
    app.files.failRead("D:\\unreadable.bin", 600, 600, 5);
    run();

    // The list files themselves are checked like any file and stay NotListed.
    const struct {
        const char* path;
        Verification verification;
        FileResult result;
    } expected[] = {
        {"D:\\good.bin", Verification::Matches, FileResult::Ok},
        {"D:\\bad.bin", Verification::Mismatch, FileResult::ChecksumMismatch},
        {"D:\\unreadable.bin", Verification::NotVerifiable, FileResult::ReadError},
        {"D:\\plain.txt", Verification::NotListed, FileResult::Ok},
        {"D:\\md5sum.txt", Verification::NotListed, FileResult::Ok},
        {"D:\\sub\\deep.dat", Verification::Matches, FileResult::Ok},
    };
    const RunRecord& run = app.form.state().lastRun;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(record(e.path).verification, e.verification);
        EXPECT_EQ(run.resultOf(record(e.path)), e.result);
    }

    const FileRecord& mismatch = record("D:\\bad.bin");
    ASSERT_EQ(mismatch.digests.size(), 1u);
    EXPECT_EQ(mismatch.digests[0].algorithm, "MD5");
    EXPECT_EQ(mismatch.digests[0].expected, md5("not it"));
    EXPECT_EQ(mismatch.digests[0].actual, md5(bad));
    EXPECT_EQ(mismatch.digests[0].list, "D:\\md5sum.txt");
    EXPECT_EQ(record("D:\\unreadable.bin").digests.at(0).actual, "");
    EXPECT_EQ(record("D:\\sub\\deep.dat").digests.at(0).algorithm, "SHA-256");

    // The mismatch is an error of its file like a failed read; the missing file is a line of the
    // other errors.
    EXPECT_EQ(errorRows(), (std::vector<std::string>{
                               "D:\\bad.bin|内容が一致しません (MD5)",
                               "D:\\unreadable.bin|リードエラー 512～1,023の間にエラーあり"}));
    EXPECT_EQ(messageTexts(app.messages),
              (std::vector<std::string>{"2個のファイルにエラーがあります"}));
    EXPECT_EQ(linesOf(run.otherErrors),
              (std::vector<std::string>{
                  "チェックサムリスト D:\\md5sum.txt にあるファイルがディスクにありません: "
                  "D:\\gone.txt"}));

    // The root list counts each of its four entries once: good matched, bad mismatched, unreadable
    // not verifiable, gone missing.
    ASSERT_EQ(run.checksumLists.size(), 2u);
    const ChecksumListRecord& root = run.checksumLists[0];
    EXPECT_EQ(root.path, "D:\\md5sum.txt");
    EXPECT_EQ(root.entries, 4);
    EXPECT_EQ(root.matched, 1);
    EXPECT_EQ(root.mismatched, 1);
    EXPECT_EQ(root.notVerifiable, 1);
    EXPECT_EQ(root.missing, 1);
    EXPECT_EQ(run.checksumLists[1].path, "D:\\sub\\SHA256SUMS");
    EXPECT_EQ(run.checksumLists[1].matched, 1);
}

TEST_F(Verify, AFileIsReadOnceWhateverItsListsAskOfIt)
{
    // Two lists and two algorithms for one file: one read of each block feeds both.
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\a.md5", md5(good) + " *good.bin\n");
    app.files.addFile("D:\\b.sha256",
                      sha256(good) + "  good.bin\n" + sha256(good) + "  ./good.bin\n");
    run();
    EXPECT_EQ(record("D:\\good.bin").verification, Verification::Matches);
    // There are three digest records, one MD5 and two SHA-256, because good.bin and ./good.bin
    // resolve to the same file.
    EXPECT_EQ(record("D:\\good.bin").digests.size(), 3u);
    std::vector<std::string> reads;
    for (const std::string& read : app.files.reads())
        if (read.starts_with("read D:\\good.bin"))
            reads.push_back(read);
    EXPECT_EQ(reads,
              (std::vector<std::string>{"read D:\\good.bin 0 512", "read D:\\good.bin 512 512",
                                        "read D:\\good.bin 1024 276"}));
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"正常に終了しました"}));
}

TEST_F(Verify, AMismatchedFileIsNotRescued)
{
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addFolder("C:\\save\\");
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\bad.bin", bad);
    app.files.addFile("D:\\MD5SUMS", md5(good) + "  good.bin\n" + md5(good) + "  bad.bin\n");
    app.form.start();
    // Start-up turns rescue mode off; set it as an accepted dialog would.
    app.acceptRescueFolder("C:\\save\\");
    app.form.startCheck();
    std::set<std::string> copied;
    for (const auto& [source, destination] : app.files.copies())
        copied.insert(source);
    // bad.bin's bytes differ from the list's digest, so only good.bin and the list itself are
    // copied.
    EXPECT_EQ(copied, (std::set<std::string>{"D:\\good.bin", "D:\\MD5SUMS"}));
}

// One rule in both modes: a file read whole whose bytes differ from its list is not rescued, and
// stays out of the rescue folder's list; map mode says it was read whole but differs.
TEST(VerifyRescue, AMismatchedFileIsNotRescuedInEitherMode)
{
    const std::string good = pattern(3000, 'g');
    const std::string bad = pattern(3000, 'b');
    for (const bool mapMode : {false, true}) {
        SCOPED_TRACE(mapMode ? "map mode" : "default mode");
        FakeApp app;
        FakeDigests digests;
        app.files.digestMaker = &digests;
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addFolder("C:\\save\\");
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.files.addFile("D:\\good.bin", good);
        app.files.addFile("D:\\bad.bin", bad);
        app.files.addFile("D:\\MD5SUMS", md5(good) + "  good.bin\n" + md5(good) + "  bad.bin\n");
        app.form.start();
        app.settings.mapMode = mapMode;
        app.acceptRescueFolder("C:\\save\\");
        app.form.startCheck();

        // readSmallFile yields nothing for a file the rescue folder lacks, with 1 MiB as its size
        // cap.
        const auto saved = [&](const std::string& name) {
            return app.files.readSmallFile("C:\\save\\" + name, std::size_t{1} << 20);
        };
        EXPECT_EQ(saved("good.bin"), good);
        EXPECT_FALSE(saved("bad.bin"));
        // The rescue folder gets its own SHA256SUMS listing what was copied.
        const std::optional<std::string> list = saved("SHA256SUMS");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->find("bad.bin"), std::string::npos) << *list;
        EXPECT_NE(list->find("good.bin"), std::string::npos) << *list;

        const RunRecord& run = app.form.state().lastRun;
        // at(1) depends on bad.bin being the second file recorded.
        const FileRecord& file = run.files.at(1);
        ASSERT_EQ(*file.file.path, "D:\\bad.bin");
        EXPECT_EQ(run.resultOf(file), FileResult::ChecksumMismatch);
        EXPECT_EQ(run.stateOf(file), FileState::Mismatch);
        if (mapMode) {
            EXPECT_EQ(file.rescue, RescueState::NotCopied);
            EXPECT_EQ(file.rescueNote, "its content differs from its checksum list");
        }
        EXPECT_EQ(run.end, RunEnd::Errors);
    }
}

TEST_F(Verify, AListThatCannotBeUsedIsALineAndTheCheckGoesOn)
{
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\broken.md5", "nothing here is a checksum\n");
    app.files.addFile("D:\\half.md5", "garbage\n" + md5(good) + "  good.bin\nmore garbage\n");
    app.files.addFile("D:\\escapes.sfv", "../../outside.txt 12345678\n");
    app.files.addFile("D:\\locked.sha1", "x");
    // Code 13 applies to the first open only, so the list cannot be read but the later open as a
    // checked file succeeds.
    app.files.failOn(FakeFileServices::Op::Open, "D:\\locked.sha1", 13, 1);
    run();
    EXPECT_EQ(linesOf(app.form.state().lastRun.otherErrors),
              (std::vector<std::string>{
                  "チェックサムリスト D:\\broken.md5 を解釈できません",
                  "チェックサムリスト D:\\half.md5 の 2行を解釈できません (最初は1行目)",
                  "チェックサムリスト D:\\escapes.sfv の名前はディスクの外を指すため使用しません",
                  "チェックサムリスト D:\\locked.sha1 を読み込めません (13)"}));
    EXPECT_EQ(record("D:\\good.bin").verification, Verification::Matches);
    // The list that could not be opened then is checked as any file.
    EXPECT_EQ(app.form.state().lastRun.resultOf(record("D:\\locked.sha1")), FileResult::Ok);
}

TEST_F(Verify, WithoutThePlatformsChecksumsListsAreFilesLikeAnyOther)
{
    // With no digest maker the run neither reads lists for verification nor records them.
    app.files.digestMaker = nullptr;
    app.files.addFile("D:\\bad.bin", bad);
    app.files.addFile("D:\\md5sum.txt", md5("not it") + "  ./bad.bin\n");
    run();
    EXPECT_EQ(record("D:\\bad.bin").verification, Verification::NotListed);
    EXPECT_TRUE(app.form.state().lastRun.checksumLists.empty());
    // bad.bin's two blocks and the list's one, each read once as a file.
    EXPECT_EQ(app.files.reads().size(), 3u);
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"正常に終了しました"}));
}

TEST_F(Verify, AListTheUserGivesNamesFilesFromTheDiscsRoot)
{
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addFile("D:\\sub\\deep.dat", deep);
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\md5sum.txt", md5("not it") + "  ./good.bin\n");
    // Names in the user's list resolve from the disc root D:\, not from C:\lists.
    app.files.addFile("C:\\lists\\mine.sha256",
                      sha256(deep) + "  sub/deep.dat\n" + sha256("not it") + "  ./good.bin\n");
    app.settings.checksumList = "C:\\lists\\mine.sha256";
    run();
    EXPECT_EQ(record("D:\\sub\\deep.dat").verification, Verification::Matches);
    EXPECT_EQ(record("D:\\good.bin").verification, Verification::Mismatch);
    // With the disc's own lists too: good.bin differs from both.
    const RunRecord& run = app.form.state().lastRun;
    ASSERT_EQ(run.checksumLists.size(), 2u);
    EXPECT_EQ(run.checksumLists[0].path, "C:\\lists\\mine.sha256");
    // There is one digest record per list that names good.bin.
    EXPECT_EQ(record("D:\\good.bin").digests.size(), 2u);
}

TEST_F(Verify, TheDiscsListsCanBeLeftAloneAndAMissingUserListIsALine)
{
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\md5sum.txt", md5("not it") + "  ./good.bin\n");
    // The disc's md5sum.txt is ignored, so good.bin stays NotListed. The missing user list gives
    // one other-error line, but the run still ends normally.
    app.settings.discChecksumLists = false;
    app.settings.checksumList = "C:\\nowhere.md5";
    run();
    EXPECT_EQ(record("D:\\good.bin").verification, Verification::NotListed);
    ASSERT_EQ(app.form.state().lastRun.otherErrors.size(), 1u);
    EXPECT_TRUE(app.form.state().lastRun.otherErrors[0].line.starts_with(
        "チェックサムリスト C:\\nowhere.md5 を読み込めません ("));
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"正常に終了しました"}));
}

TEST_F(Verify, ADiscWhoseListHasCommentLinesEndsNormally)
{
    // md5sum -c takes such a list; so does the check.
    app.files.addFile("D:\\good.bin", good);
    // Both the plain comment and the commented-out entry are skipped, so gone.bin is not reported
    // missing.
    app.files.addFile("D:\\md5sum.txt", "# made with md5sum\n" + md5(good) + "  ./good.bin\n" +
                                            "#" + md5("old") + "  ./gone.bin\n");
    run();
    EXPECT_EQ(record("D:\\good.bin").verification, Verification::Matches);
    EXPECT_TRUE(app.form.state().lastRun.otherErrors.empty());
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::Normal);
}

// Each kind of trouble is one line of the other errors, in a fixed order, each naming the first
// line it met, whatever the order of the lines in the list.
TEST_F(Verify, TheUnusableLinesOfAListAreToldByKindAndFirstLine)
{
    app.files.addFile("D:\\sub\\good.bin", good);
    app.files.addFile("D:\\sub\\MD5SUMS", md5(good) + "  ../../up.bin\n" +   // 1 outside
                                              md5(good) + "  folder/\n" +    // 2 no file
                                              "garbage\n" +                  // 3 malformed
                                              md5(good) + "  good.bin\n" +   // 4 used
                                              md5(good) + "  ../../x/y\n" +  // 5 outside
                                              md5(good) + "  gone.bin\n");   // 6 missing
    run();
    EXPECT_EQ(
        linesOf(app.form.state().lastRun.otherErrors),
        (std::vector<std::string>{
            "チェックサムリスト D:\\sub\\MD5SUMS の 2行を解釈できません (最初は2行目)",
            "チェックサムリスト D:\\sub\\MD5SUMS の 2行の名前はディスクの外を指すため使用しません "
            "(最初は1行目)",
            "チェックサムリスト D:\\sub\\MD5SUMS にあるファイルがディスクにありません: "
            "D:\\sub\\gone.bin"}));
    EXPECT_EQ(record("D:\\sub\\good.bin").verification, Verification::Matches);
}

namespace {

// A list of three pieces and a bit, as the run reads a list, naming files the disc lacks.
std::string longList()
{
    std::string list;
    // The loop stops once the text passes 3 × 65,536 = 196,608 bytes, so the run reads it in four
    // pieces.
    for (int i = 0; list.size() <= 3 * 65536; ++i)
        list += md5("") + "  ./pool/f" + std::to_string(i) + ".deb\n";
    return list;
}

}  // namespace

// A list is read as the files are: once the abort button shows, told in the current-file caption
// and its wait while the drive holds a read, and left at the next piece after an abort.
TEST_F(Verify, AListIsReadAsAnyFileAndAnAbortLeavesIt)
{
    using namespace std::chrono_literals;
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\md5sum.txt", longList());
    int listReads = 0;
    bool abortShown = false;
    std::string counter;
    std::optional<ReadWait> wait;
    app.files.beforeOp = [&](const std::string& op) {
        // Acts only on the list's second read, the piece starting at byte 65,536.
        if (!op.starts_with("read D:\\md5sum.txt") || ++listReads != 2)
            return;
        abortShown = app.abortButton.visible;
        counter = app.fileCountLabel.caption;
        // The drive holds the second piece for 3 s.
        app.clock.advance(3s);
        // readWait is taken while the read is held, so its caption names the list, the 3 seconds
        // and the piece's starting byte.
        wait = app.form.readWait();
        app.form.requestAbort();
    };
    run();
    EXPECT_EQ(listReads, 2);
    EXPECT_TRUE(abortShown);
    // good.bin and the list are both listed, and neither has been counted yet while the list is
    // read.
    EXPECT_EQ(counter, "ファイル数:     0/2");
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->caption(),
              "チェック中のファイル: md5sum.txt（ドライブ応答待ち 3秒・65,536バイト目）");
    const RunRecord& run = app.form.state().lastRun;
    EXPECT_EQ(run.end, RunEnd::Aborted);
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"中断しました"}));
    // An abort during a list's reading drops that list, leaving no list record and no lines for
    // it.
    EXPECT_TRUE(run.checksumLists.empty());
    EXPECT_TRUE(run.otherErrors.empty());
    // No file was opened after the stop.
    for (const std::string& read : app.files.reads())
        EXPECT_TRUE(read.starts_with("read D:\\md5sum.txt")) << read;
    EXPECT_FALSE(app.files.isOpen());
}

TEST_F(Verify, TheTimeLimitCountsTheReadingOfTheLists)
{
    using namespace std::chrono_literals;
    app.files.addFile("D:\\good.bin", good);
    app.files.addFile("D:\\md5sum.txt", longList());
    // At 1 s per piece, 3 s have passed after the third piece, which is beyond 2.5 s, so the run
    // ends before the fourth piece and before good.bin is read.
    app.settings.timeLimitSeconds = 2.5;
    int listReads = 0;
    app.files.beforeOp = [&](const std::string& op) {
        if (op.starts_with("read D:\\md5sum.txt")) {
            ++listReads;
            app.clock.advance(1s);
        }
    };
    run();
    EXPECT_EQ(listReads, 3) << "the limit passed during the third piece";
    EXPECT_EQ(app.form.state().lastRun.end, RunEnd::TimeLimit);
    EXPECT_EQ(messageTexts(app.messages), (std::vector<std::string>{"制限時間に達しました"}));
    EXPECT_EQ(app.files.reads().size(), 3u) << "no file was read after it";
}
