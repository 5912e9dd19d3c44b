/*
 * Checks the record a check run leaves in the form's state: each listed file's result and first
 * failure, the failures as the error list shows them, the listing errors, how the run ended and
 * the settings it used. Each test fills a FakeApp's drive D with files and injected faults, calls
 * form.start() and then form.startCheck(), and reads state().lastRun. outcomes flattens every
 * FileRecord and its first RecordedFailure into a FileOutcome row, which operator== and PrintTo
 * let gtest compare and print. The last test calls RunRecord::stateOf directly on records built by
 * hand.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/RunState.h"

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

// Every test here starts with optical drive D labelled "DISC", added before start() so the window
// can find it as the disc.
struct Recorded : ::testing::Test {
    FakeApp app;
    void SetUp() override { app.files.addDrive('D', DriveType::Optical, true, "DISC"); }
    // A reference into the form's state, so it is only meaningful once startCheck has returned.
    const RunRecord& record() { return app.form.state().lastRun; }
};

// One file's row as the views show it; a file with no failure keeps code 0, firstByte -1 and an
// empty message.
struct FileOutcome {
    std::string path;
    FileResult result;
    int code;
    std::int64_t firstByte;
    std::string message;
};

std::vector<FileOutcome> outcomes(const RunRecord& run)
{
    std::vector<FileOutcome> out;
    for (const FileRecord& file : run.files) {
        // The path is held behind a shared pointer, so it is dereferenced; the last three values
        // are the no-failure defaults.
        FileOutcome o{*file.file.path, run.resultOf(file), 0, -1, ""};
        if (file.firstFailure >= 0) {
            // firstFailure is an index into run.failures, not a failure number; a negative value
            // means the file never failed.
            const RecordedFailure& f = run.failures[static_cast<std::size_t>(file.firstFailure)];
            o.code = f.code;
            o.firstByte = f.firstByte;
            o.message = f.message;
        }
        out.push_back(o);
    }
    return out;
}

bool operator==(const FileOutcome& a, const FileOutcome& b)
{
    return a.path == b.path && a.result == b.result && a.code == b.code &&
           a.firstByte == b.firstByte && a.message == b.message;
}

// gtest calls this to print a row that fails to match; the result enum prints as its integer
// value.
void PrintTo(const FileOutcome& o, std::ostream* os)
{
    *os << o.path << " " << static_cast<int>(o.result) << " " << o.code << " " << o.firstByte << " "
        << o.message;
}

}  // namespace

// One run meets every kind of result; the record says what the views show, row for row.
TEST_F(Recorded, EveryKindOfResultAsTheViewsShowIt)
{
    app.files.addFile("D:\\ok", 700);
    app.files.addFile("D:\\unopenable", 10);
    app.files.addFile("D:\\bad", 1000);
    app.files.addFile("D:\\closefails", 5);
    app.files.addFile("D:\\sub\\x", 3);
    app.files.addFolder("D:\\broken\\");
    app.files.breakListing("D:\\broken\\", 0, 7);
    app.files.failOn(FakeFileServices::Op::Open, "D:\\unopenable", 2);
    // The read covering byte 600 fails with code 5; with 512-byte blocks 600 falls in block 1, so
    // the record reports bytes 512 to 1023.
    app.files.failRead("D:\\bad", 600, 600, 5);
    app.form.start();
    // Set after start() but before startCheck(), so the run takes 512 as its block size.
    app.settings.blockSize = 512;
    int closes = 0;
    app.files.beforeOp = [&](const std::string& op) {
        // Only the fourth file's close fails.
        if (op.rfind("close", 0) == 0 && ++closes == 4)
            app.files.failOn(FakeFileServices::Op::Close, "", 9, 1);
    };
    app.form.startCheck();

    const RunRecord& run = record();
    EXPECT_EQ(run.discRoot, "D:\\");
    EXPECT_EQ(run.discLabel, "DISC");
    EXPECT_EQ(run.blockSize, 512);
    // Errors wins although the broken folder also adds an other error, because errors come first
    // in the order of ends.
    EXPECT_EQ(run.end, RunEnd::Errors);
    EXPECT_LE(run.started, run.ended);
    // The file in D:\sub comes after the root's files, and the broken folder adds no row.
    EXPECT_EQ(
        outcomes(run),
        (std::vector<FileOutcome>{
            {"D:\\ok", FileResult::Ok, 0, -1, ""},
            {"D:\\unopenable", FileResult::OpenError, 2, -1, "オープンエラー "},
            {"D:\\bad", FileResult::ReadError, 5, 512, "リードエラー 512～1,023の間にエラーあり"},
            {"D:\\closefails", FileResult::OtherError, 9, -1, "その他のエラー (9)"},
            {"D:\\sub\\x", FileResult::Ok, 0, -1, ""},
        }));
    // The error list has one row per recorded failure; its rows start at 1, and fileNumber is also
    // 1-based, hence the -1 when indexing files.
    ASSERT_EQ(run.failures.size(), static_cast<std::size_t>(app.errorList.rowCount()));
    for (std::size_t i = 0; i < run.failures.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(std::to_string(run.failures[i].number), app.errorList.cell(row, 1));
        EXPECT_EQ(*run.files[static_cast<std::size_t>(run.failures[i].fileNumber - 1)].file.path,
                  app.errorList.cell(row, 2));
        EXPECT_EQ(run.failures[i].message, app.errorList.cell(row, 3));
    }
    // failures[1] is the bad read, after the open error; its last byte is 512 + 512 - 1 = 1023.
    EXPECT_EQ(run.failures[1].lastByte, 1023);
    // Both passes over the broken folder fail: two identical lines in the box, one in the record.
    ASSERT_EQ(run.otherErrors.size(), 1u);
    // The box ends each line with CRLF.
    EXPECT_EQ(run.otherErrors[0].line + "\r\n" + run.otherErrors[0].line + "\r\n",
              app.otherErrorsBox.text());
    // A folder whose listing breaks is not a skipped entry, so no entry name is kept.
    EXPECT_EQ(run.otherErrors[0].skippedEntry, "");
}

// The window's closing message keeps to the files read; the record's end says whatever else was
// missed, the first that applies of: aborted, limit reached, errors, other errors, skipped
// entries, normal.
TEST(RunEnds, EachWayOfMissingSomethingHasItsOwnEnd)
{
    using Op = FakeFileServices::Op;
    // name tags the trace, arrange adds the faults, and the last two fields hold the expected end
    // and the last message shown.
    struct Case {
        std::string name;
        std::function<void(FakeApp&)> arrange;
        RunEnd end;
        std::string lastMessage;
    };
    // The faults a case is made of; every case has a readable file "D:\\a" besides.
    const auto manyFiles = [](FakeApp& app, std::size_t count) {
        app.files.addFolder("D:\\many\\");
        for (std::size_t i = 1; i <= count; ++i)
            app.files.addFile("D:\\many\\f" + std::to_string(i), 0);
    };
    const auto badRead = [](FakeApp& app) {
        app.files.addFile("D:\\bad", 10);
        app.files.failRead("D:\\bad", 0, 0, 5);
    };
    const auto unlistableFolder = [](FakeApp& app) {
        app.files.addFolder("D:\\sub\\");
        app.files.failOn(Op::ListFolder, "D:\\sub\\", 13);
    };
    const auto badName = [](FakeApp& app) {
        app.files.addFile("D:\\bad name", 10);
        app.files.failEntry("D:\\bad name", 84);
    };
    using Faults = std::vector<std::function<void(FakeApp&)>>;
    // Bundles several faults into one arrange step applied in order; made({}) leaves only D:\a.
    const auto made = [](Faults faults) {
        return [faults](FakeApp& app) {
            for (const auto& fault : faults)
                fault(app);
        };
    };
    const std::string normal = "正常に終了しました";
    const std::string oneError = "1個のファイルにエラーがあります";
    // With D:\a always present, MaxListedFiles files in D:\many make one file past the limit and
    // end LimitReached, while MaxListedFiles - 1 fills the limit exactly and ends Normal.
    const Case cases[] = {
        {"normal", made({}), RunEnd::Normal, normal},
        {"errors", made({badRead}), RunEnd::Errors, oneError},
        {"other errors: a folder that cannot be listed", made({unlistableFolder}),
         RunEnd::OtherErrors, normal},
        {"skipped entry", made({badName}), RunEnd::SkippedEntries, normal},
        {"skipped entry and a folder that cannot be listed", made({badName, unlistableFolder}),
         RunEnd::OtherErrors, normal},
        {"errors beside other errors", made({badRead, unlistableFolder}), RunEnd::Errors, oneError},
        {"file limit", [&](FakeApp& app) { manyFiles(app, MaxListedFiles); }, RunEnd::LimitReached,
         normal},
        {"file limit beside errors",
         [&](FakeApp& app) {
             badRead(app);
             manyFiles(app, MaxListedFiles);
         },
         RunEnd::LimitReached, oneError},
        {"exactly at the file limit", [&](FakeApp& app) { manyFiles(app, MaxListedFiles - 1); },
         RunEnd::Normal, normal},
        {"aborted after an error",
         [&](FakeApp& app) {
             badRead(app);
             // Requests the abort once the bad read has put the first row in the error list, so
             // the abort is what the last message reports.
             app.checkpoint.every = [&app](int) {
                 if (app.errorList.rowCount() == 1)
                     app.form.requestAbort();
             };
         },
         RunEnd::Aborted, "中断しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh app so no fault leaks into the next.
        FakeApp app;
        app.files.addDrive('D', DriveType::Optical, true, "DISC");
        app.files.addFile("D:\\a", 10);
        c.arrange(app);
        app.form.start();
        app.form.startCheck();
        EXPECT_EQ(app.form.state().lastRun.end, c.end);
        ASSERT_FALSE(app.messages.shown.empty());
        EXPECT_EQ(app.messages.shown.back().first, c.lastMessage);
    }
}

// A limit leaves the first file or folder it kept from the listing on record.
TEST_F(Recorded, TheFileLimitNamesTheFirstFileNotListed)
{
    app.files.addFolder("D:\\many\\");
    // Two more than the limit, so f(MaxListedFiles + 1) is the first file left out and
    // f(MaxListedFiles + 2) is never reached.
    for (std::size_t i = 1; i <= MaxListedFiles + 2; ++i)
        app.files.addFile("D:\\many\\f" + std::to_string(i), 0);
    app.form.start();
    app.form.startCheck();
    EXPECT_EQ(record().limit, ListingLimit::Files);
    EXPECT_EQ(record().firstNotListed, "D:\\many\\f" + std::to_string(MaxListedFiles + 1));
    EXPECT_EQ(record().files.size(), MaxListedFiles);
}

// The record names an entry left out by its own path; the box's line, as the window has always
// written it, names the entry before it.
TEST_F(Recorded, ASkippedEntryCarriesItsOwnName)
{
    using Op = FakeFileServices::Op;
    // Three entries are dropped for different reasons: an entry failing with 84, a file whose size
    // cannot be read, and a folder entry failing with 84; D:\first lists normally.
    app.files.addFile("D:\\first", 1);
    app.files.addFile("D:\\bad name", 1);
    app.files.failEntry("D:\\bad name", 84);
    app.files.addFile("D:\\nosize", 1);
    app.files.failOn(Op::FileSize, "D:\\nosize", 5);
    app.files.addFolder("D:\\odd\\");
    app.files.failEntry("D:\\odd\\", 84);
    app.form.start();
    app.form.startCheck();
    std::vector<std::pair<std::string, std::string>> got;
    for (const OtherError& error : record().otherErrors)
        got.emplace_back(error.line.substr(0, error.line.find(" の次の")), error.skippedEntry);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"84 ファイルリスト作成中に、フォルダ D:\\ first", "D:\\bad name"},
                       {"5 ファイルリスト作成中に、フォルダ D:\\ nosize", "D:\\nosize"},
                       {"84 ファイルリスト作成中に、フォルダ D:\\ ", "D:\\odd\\"},
                   }));
    // Only skipped entries went wrong, so that is the end.
    EXPECT_EQ(record().end, RunEnd::SkippedEntries);
}

// A file's later failure (its close, after a failed read) never takes its first one's place.
TEST_F(Recorded, AFileKeepsItsFirstFailure)
{
    app.files.addFile("D:\\bad", 1000);
    app.files.failRead("D:\\bad", 0, 0, 5);
    app.files.failOn(FakeFileServices::Op::Close, "D:\\bad", 9);
    app.form.start();
    app.form.startCheck();
    // The read failure and the close failure are both recorded, in that order.
    ASSERT_EQ(record().failures.size(), 2u);
    EXPECT_EQ(record().failures[1].code, 9);
    ASSERT_EQ(record().files.size(), 1u);
    EXPECT_EQ(record().resultOf(record().files[0]), FileResult::ReadError);
    // firstFailure still points at index 0, the read failure with code 5.
    EXPECT_EQ(record().failures[static_cast<std::size_t>(record().files[0].firstFailure)].code, 5);
}

TEST_F(Recorded, AnAbortedRunLeavesTheRestNotReached)
{
    app.files.addFile("D:\\a", 10);
    app.files.addFile("D:\\b", 10);
    app.files.addFile("D:\\c", 10);
    app.form.start();
    // Aborts once the first file appears in the checked list, so b and c stay listed but are never
    // read.
    app.checkpoint.every = [&](int) {
        if (app.checkedList.rowCount() == 1)
            app.form.requestAbort();
    };
    app.form.startCheck();
    const RunRecord& run = record();
    EXPECT_EQ(run.end, RunEnd::Aborted);
    ASSERT_EQ(run.files.size(), 3u);
    EXPECT_EQ(run.resultOf(run.files[0]), FileResult::Ok);
    EXPECT_EQ(run.resultOf(run.files[1]), FileResult::NotReached);
    EXPECT_EQ(run.resultOf(run.files[2]), FileResult::NotReached);
}

TEST_F(Recorded, TheSettingsInEffect)
{
    app.files.addFile("D:\\a", 10);
    app.form.start();
    app.settings.blockSize = -4;  // read as the default
    app.files.addDrive('C', DriveType::Fixed);
    app.files.addFolder("C:\\save\\");
    // Accepting a rescue folder turns rescue mode on; the record keeps both the mode and the
    // folder.
    app.acceptRescueFolder("C:\\save\\");
    app.form.startCheck();
    const RunRecord& run = record();
    EXPECT_EQ(run.blockSize, DefaultBlockSize);
    EXPECT_TRUE(run.rescueMode);
    EXPECT_EQ(run.rescueFolder, "C:\\save\\");
    EXPECT_EQ(run.end, RunEnd::Normal);
}

TEST(MapStates, WhatAFileCameToAsAPersonAsksIt)
{
    const auto read = RangeStatus::Read;
    const auto bad = RangeStatus::Unreadable;
    const auto untried = RangeStatus::Untried;
    const struct {
        const char* what;
        bool checked;
        FileResult failure;  // NotReached: none
        std::optional<std::vector<MappedRange>> map;
        FileState state;
    } cases[] = {
        {"never reached", false, FileResult::NotReached, std::nullopt, FileState::NotReached},
        {"not opened", true, FileResult::OpenError, std::nullopt, FileState::Failed},
        {"empty", true, FileResult::NotReached, {{{0, 0, read}}}, FileState::Ok},
        {"all read", true, FileResult::NotReached, {{{0, 4096, read}}}, FileState::Ok},
        {"all read, other bytes",
         true,
         FileResult::ChecksumMismatch,
         {{{0, 4096, read}}},
         FileState::Mismatch},
        {"read in the default mode, other bytes", true, FileResult::ChecksumMismatch, std::nullopt,
         FileState::Mismatch},
        {"a hole",
         true,
         FileResult::ReadError,
         {{{0, 2048, read}, {2048, 2048, bad}}},
         FileState::Partial},
        {"stopped within",
         false,
         FileResult::NotReached,
         {{{0, 2048, read}, {2048, 10, untried}}},
         FileState::Partial},
        {"nothing readable", true, FileResult::ReadError, {{{0, 2048, bad}}}, FileState::Failed},
        {"stopped before a read",
         false,
         FileResult::NotReached,
         {{{0, 2048, untried}}},
         FileState::NotReached},
    };
    // Each case builds a 4096-byte file; when a failure is given it sits at index 0 of failures
    // and firstFailure points there.
    for (const auto& c : cases) {
        RunRecord run;
        FileRecord file{ListedFile{std::make_shared<const std::string>("D:\\f"), 4096}};
        file.checked = c.checked;
        if (c.failure != FileResult::NotReached) {
            file.firstFailure = 0;
            run.failures.push_back({1, 1, c.failure, 5, -1, -1, ""});
        }
        if (c.map)
            file.map = RangeMap{0, '+', 1, *c.map};
        // From the cases: some bytes read beside bad or untried ones gives Partial, nothing but
        // bad bytes gives Failed, a checksum mismatch outranks a full read, and untried bytes
        // alone stay NotReached.
        EXPECT_EQ(run.stateOf(file), c.state) << c.what;
    }
}
