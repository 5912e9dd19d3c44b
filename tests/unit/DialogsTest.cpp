/*
 * Tests the block size, rescue folder and checksum dialogs through FakeApp, which joins fake
 * files, settings, a main window, message boxes and a task runner. Each test opens a dialog
 * through app.form, sets its fake controls, then presses OK or the close button. It then checks
 * app.settings, the window caption, the messages shown and the operations the fake file services
 * logged. Settings are written only when a dialog closes. The rescue dialog's OK counts the files
 * of the folder browser's folder and compares folder identities before applying the choice made at
 * the click.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeApp.h"

using namespace velloran;
using namespace velloran::fakes;

namespace {

using Shown = std::vector<std::pair<std::string, std::string>>;
using Op = FakeFileServices::Op;

// Every test starts with one optical drive D: and a started form.
class ReadSizeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.files.addDrive('D', DriveType::Optical);
        app.form.start();
    }
    // Calling this while the dialog is already open returns the same dialog with its typed text,
    // as OpeningWhileOpenKeepsTheTypedText shows.
    BlockSizeDialogParts& open()
    {
        app.form.openBlockSizeDialog();
        return *app.dialogs.blockSizeDialog;
    }

    FakeApp app;
};

// 512 is the size shown before any has been stored, and OK writes it as it stands.
TEST_F(ReadSizeDialog, FirstOpeningShows512AndOkKeepsIt)
{
    BlockSizeDialogParts& dlg = open();
    EXPECT_EQ(dlg.blockSizeEdit.value, "512");
    dlg.form.ok();
    EXPECT_TRUE(dlg.window.closed);
    EXPECT_EQ(app.settings.blockSize, 512);
}

// The second open keeps "2048" in the box, but the setting stays 512 because nothing has closed
// yet.
TEST_F(ReadSizeDialog, OpeningWhileOpenKeepsTheTypedText)
{
    open().blockSizeEdit.value = "2048";
    BlockSizeDialogParts& again = open();
    EXPECT_EQ(again.blockSizeEdit.value, "2048");
    EXPECT_EQ(app.settings.blockSize, 512);  // written only when the window closes
}

// Both OK and the close button parse the box's text. Surrounding spaces and a leading "+" are
// accepted, within 1 to 67108864. Anything else gives 512, not the previous size: for example " 42
// " gives 42, while "1.5", "2,048", "0", "-5", "67108865" and a lone "+" give 512.
TEST_F(ReadSizeDialog, ClosingStoresTheTextAndTheNextOpeningShowsIt)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"2048", 2048},         {"4096", 4096}, {" 42 ", 42}, {"+7", 7},      {"1", 1},
        {"67108864", 67108864}, {"", 512},      {"abc", 512}, {"12abc", 512}, {"1.5", 512},
        {"1e3", 512},           {"2,048", 512}, {"0", 512},   {"-5", 512},    {"67108865", 512},
        {"99999999999", 512},   {"+", 512},
    };
    for (const bool byOk : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(byOk ? "OK, " : "close button, ") + "text \"" + c.text + "\"");
            // Start from a size other than the default so that "gives 512" is seen.
            app.settings.blockSize = 4096;
            BlockSizeDialogParts& dlg = open();
            ASSERT_EQ(dlg.blockSizeEdit.value, "4096");
            dlg.blockSizeEdit.value = c.text;
            if (byOk)
                dlg.form.ok();
            else
                dlg.window.close();
            EXPECT_TRUE(dlg.window.closed);
            EXPECT_EQ(app.settings.blockSize, c.expected);
            // Reopening after the close must show the stored size as text, which proves that the
            // stored value is what the next opening reads.
            BlockSizeDialogParts& next = open();
            EXPECT_EQ(next.blockSizeEdit.value, std::to_string(c.expected));
            // Closing here means the next round's open() starts from the settings rather than from
            // kept text.
            next.window.close();
        }
    }
}

// Folders on C: (the start-up folder list stands on C:\work) and E:; D: is an optical drive
// without a disc.
class RescueDialog : public ::testing::Test {
protected:
    // Folders on C: test emptiness. C:\full holds a file directly, C:\hidden holds only a dot
    // file, and C:\nested holds a file only in a subfolder while its other subfolder is empty.
    void SetUp() override
    {
        app.files.addDrive('C', DriveType::Fixed);
        app.files.addDrive('D', DriveType::Optical, false);
        app.files.addDrive('E', DriveType::Fixed);
        app.files.addFolder("C:\\work\\");
        app.files.addFolder("C:\\save\\");
        app.files.addFile("C:\\full\\a.txt", 10);
        app.files.addFile("C:\\hidden\\.h", 1);
        app.files.addFile("C:\\nested\\sub\\a.txt", 10);
        app.files.addFolder("C:\\nested\\other\\");
        app.files.addFolder("E:\\rescue\\");
        // Each rescue dialog that is created gets these paths in its folder browser's openable
        // set.
        app.dialogs.onCreateRescueDialog = [](RescueDialogParts& d) {
            for (const char* f :
                 {"C:\\", "C:\\save", "C:\\full", "C:\\hidden", "C:\\nested", "E:\\rescue"})
                d.folderBrowser.openable.insert(f);
        };
        app.form.start();
        app.window.setCaption("Velloran");  // as the toolkit half shows it
        // Every test starts with the rescue dialog open.
        app.form.openRescueDialog();
    }

    RescueDialogParts& dlg() { return *app.dialogs.rescueDialog; }
    void reopen() { app.form.openRescueDialog(); }
    // OK goes through form.accept, and a refused OK leaves window.closed false.
    void ok() { dlg().form.accept(); }
    bool isOpen() { return !dlg().window.closed; }
    // Ticks the box, opens `folder` in the folder list and presses OK.
    void accept(const std::string& folder)
    {
        dlg().rescueModeBox.value = 1;
        dlg().folderBrowser.open(folder);
        ok();
        ASSERT_FALSE(isOpen()) << "OK refused for " << folder;
    }
    // The folder whose files were counted last, "" when none was.
    std::string lastCounted() const
    {
        const std::string op = "filesInFolder ";
        const auto counted = app.log.matching(op);
        return counted.empty() ? std::string() : counted.back().substr(op.size());
    }
    // This checks the stored mode and folder together with the caption, which must agree with
    // them.
    void expectSettings(bool mode, const std::string& folder, const std::string& caption)
    {
        EXPECT_EQ(app.settings.rescueMode, mode);
        EXPECT_EQ(app.settings.rescueFolder, folder);
        EXPECT_EQ(app.window.caption(), caption);
    }

    FakeApp app;
};

// The caption prefix shown in rescue mode; the accepted folder is appended to it.
const std::string kRescueCaption = "Velloran - レスキューモード - ";

// On the first opening the box is unticked, there is no folder or candidate, and the browser
// stands on the start-up folder C:\work.
TEST_F(RescueDialog, FirstOpeningAfterStartUpChoosesNothing)
{
    EXPECT_TRUE(dlg().visible);
    EXPECT_EQ(dlg().rescueModeBox.value, 0);
    EXPECT_EQ(dlg().folderEdit.value, "");
    EXPECT_EQ(dlg().form.candidateFolder(), "");
    EXPECT_EQ(dlg().folderBrowser.current, "C:\\work");
    expectSettings(false, "", "Velloran");
}

// A ticked OK with no folder shows one message under the app title and keeps the dialog open.
// Neither the refusal nor the close that follows changes the settings, and reopening shows nothing
// ticked.
TEST_F(RescueDialog, TickedOkWithoutFolderIsRefusedAndChangesNothing)
{
    dlg().rescueModeBox.value = 1;
    ok();
    EXPECT_EQ(app.messages.shown, (Shown{{"退避先フォルダを指定してください", "Velloran"}}));
    EXPECT_TRUE(isOpen());
    expectSettings(false, "", "Velloran");

    dlg().window.close();
    expectSettings(false, "", "Velloran");
    reopen();
    EXPECT_EQ(dlg().rescueModeBox.value, 0);
    EXPECT_EQ(dlg().folderEdit.value, "");
}

// The chosen folder gets a trailing separator, as "C:\save" becomes "C:\save\", while a drive root
// keeps its single one. OK counts exactly that folder, then stores it with the rescue caption.
TEST_F(RescueDialog, OkAcceptsAFolderWithoutFilesDirectlyInside)
{
    struct Case {
        const char* opened;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\save", "C:\\save\\"},      // empty: the separator is added
        {"C:\\", "C:\\"},                // a drive root keeps its one separator
        {"C:\\nested", "C:\\nested\\"},  // subfolders holding files do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        reopen();
        dlg().rescueModeBox.value = 1;
        dlg().folderBrowser.open(c.opened);
        EXPECT_EQ(dlg().folderEdit.value, c.folder);
        EXPECT_EQ(dlg().form.candidateFolder(), c.folder);
        ok();
        EXPECT_TRUE(app.messages.shown.empty());
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(lastCounted(), c.folder);
        expectSettings(true, c.folder, kRescueCaption + c.folder);
        // A run writes only into the folder that stood there at OK.
        EXPECT_EQ(app.settings.rescueIdentity, app.files.folderIdentity(c.folder));
    }
}

// The identity is taken on both sides of the count: a folder that cannot be identified, or that
// was replaced while its files were counted, is refused like a folder that cannot be opened.
TEST_F(RescueDialog, OkRefusesAFolderItCannotIdentify)
{
    // arrange sets up a failure or a change that happens during OK's check of C:\save\.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no identity", [&] { app.files.failOn(Op::FolderIdentity, "C:\\save\\", 13, 1); }},
        {"no identity after the count",
         [&] {
             app.files.beforeOp = [&](const std::string& op) {
                 if (op == "filesInFolder C:\\save\\")
                     app.files.failOn(Op::FolderIdentity, "C:\\save\\", 13, 1);
             };
         }},
        {"replaced during the count",
         [&] {
             // Adding the folder again during the count stands for its replacement, so the
             // identities taken before and after the count differ.
             app.files.beforeOp = [&](const std::string& op) {
                 if (op == "filesInFolder C:\\save\\")
                     app.files.addFolder("C:\\save\\");
             };
         }},
    };
    // Rescue is first accepted on C:\nested\, so each refusal can be seen to keep that folder, its
    // caption and its identity.
    accept("C:\\nested");
    const FolderIdentity accepted = app.settings.rescueIdentity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are cleared each round so the comparison sees only this round's message.
        app.messages.shown.clear();
        reopen();
        c.arrange();
        dlg().folderBrowser.open("C:\\save");
        ok();
        // The hook is removed so the close and the next round's operations run undisturbed.
        app.files.beforeOp = nullptr;
        EXPECT_EQ(app.messages.shown, (Shown{{"退避先フォルダを開けません", "Velloran"}}));
        EXPECT_TRUE(isOpen());
        expectSettings(true, "C:\\nested\\", kRescueCaption + "C:\\nested\\");
        EXPECT_EQ(app.settings.rescueIdentity, accepted);
        dlg().window.close();
    }
}

// Each refusal starts from an accepted state (rescue off, C:\save\) and must leave it whole,
// through the refusal, the close button and the next opening.
TEST_F(RescueDialog, RefusedOkLeavesTheAcceptedSettings)
{
    struct Case {
        const char* opened;
        const char* message;
    };
    // The first two rows fail the emptiness check and share its message; C:\gone fails to open and
    // gets the other message.
    const Case cases[] = {
        {"C:\\full", "空のフォルダを指定してください"},
        {"C:\\hidden", "空のフォルダを指定してください"},  // a hidden file counts
        {"C:\\gone", "退避先フォルダを開けません"},        // listed, but cannot be opened
    };
    dlg().folderBrowser.open("C:\\save");
    // With the box unticked, OK stores the folder without counting its files and leaves rescue
    // off.
    ok();  // unticked: accepted without a check
    ASSERT_FALSE(isOpen());
    expectSettings(false, "C:\\save\\", "Velloran");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        app.messages.shown.clear();
        reopen();
        dlg().rescueModeBox.value = 1;
        dlg().folderBrowser.open(c.opened);
        ok();
        EXPECT_EQ(app.messages.shown, (Shown{{c.message, "Velloran"}}));
        EXPECT_TRUE(isOpen());
        expectSettings(false, "C:\\save\\", "Velloran");

        dlg().window.close();
        expectSettings(false, "C:\\save\\", "Velloran");
        reopen();
        EXPECT_EQ(dlg().rescueModeBox.value, 0);
        EXPECT_EQ(dlg().folderEdit.value, "C:\\save\\");
        // The browser holds the folder without its trailing separator, while the box and the
        // settings hold it with one.
        EXPECT_EQ(dlg().folderBrowser.current, "C:\\save");
        dlg().window.close();
    }
}

// After an accepted OK, reopening loads the folder into the box, the browser and the candidate,
// while the drive list stays on C: even for a folder on E:. Pressing OK again without changes
// keeps the settings and shows no message.
TEST_F(RescueDialog, ReopeningShowsTheAcceptedFolderAndKeepsTheDriveList)
{
    struct Case {
        const char* folder;
        const char* listed;
    };
    const Case cases[] = {
        {"E:\\rescue\\", "E:\\rescue"},  // on another drive than the drive list's
        {"C:\\work\\", "C:\\work"},      // where the new folder list starts: no change event
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        reopen();
        dlg().folderBrowser.open("C:\\save");
        accept(c.listed);
        expectSettings(true, c.folder, kRescueCaption + c.folder);

        reopen();
        EXPECT_EQ(dlg().rescueModeBox.value, 1);
        EXPECT_EQ(dlg().folderEdit.value, c.folder);
        EXPECT_EQ(dlg().folderBrowser.current, c.listed);
        EXPECT_EQ(dlg().form.candidateFolder(), c.folder);
        EXPECT_EQ(dlg().driveCombo.selected, 'C');  // loading never moves the drive list
        // Accepting again unchanged keeps everything.
        ok();
        EXPECT_TRUE(app.messages.shown.empty());
        EXPECT_FALSE(isOpen());
        expectSettings(true, c.folder, kRescueCaption + c.folder);
    }
}

// An unticked OK after rescue was on turns the mode off and restores the plain caption, but keeps
// the folder for the next opening.
TEST_F(RescueDialog, UntickedOkTurnsRescueOffAndKeepsTheFolder)
{
    accept("C:\\save");
    reopen();
    dlg().rescueModeBox.value = 0;
    ok();
    EXPECT_FALSE(isOpen());
    expectSettings(false, "C:\\save\\", "Velloran");
    reopen();
    EXPECT_EQ(dlg().rescueModeBox.value, 0);
    EXPECT_EQ(dlg().folderEdit.value, "C:\\save\\");
    EXPECT_EQ(dlg().folderBrowser.current, "C:\\save");
}

// Opening a folder only changes the dialog's box; settings and caption change only on an accepted
// OK.
TEST_F(RescueDialog, BrowsingThenClosingChangesNothing)
{
    accept("C:\\save");
    reopen();
    dlg().folderBrowser.open("C:\\nested");
    EXPECT_EQ(dlg().folderEdit.value, "C:\\nested\\");
    expectSettings(true, "C:\\save\\", kRescueCaption + "C:\\save\\");
    dlg().window.close();
    expectSettings(true, "C:\\save\\", kRescueCaption + "C:\\save\\");
    reopen();
    EXPECT_EQ(dlg().rescueModeBox.value, 1);
    EXPECT_EQ(dlg().folderEdit.value, "C:\\save\\");
    EXPECT_EQ(dlg().folderBrowser.current, "C:\\save");
}

// folderEdit is only a mirror: OK always counts the files of the folder list's folder.
TEST_F(RescueDialog, TextTypedOrErasedInTheBoxIsIgnoredByOk)
{
    // accepted says whether OK must pass, which depends only on the folder that was opened, not on
    // the text typed into the box.
    struct Case {
        const char* opened;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {"C:\\full", "", false},
        {"C:\\full", "C:\\save\\", false},
        {"C:\\save", "C:\\full\\", true},
        {"C:\\save", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " typed \"" + c.typed + "\"");
        app.messages.shown.clear();
        reopen();
        dlg().rescueModeBox.value = 1;
        dlg().folderBrowser.open(c.opened);
        dlg().folderEdit.value = c.typed;
        ok();
        // The counted and stored folder is the opened one plus a separator, for example "C:\save"
        // gives "C:\save\".
        const std::string folder = std::string(c.opened) + "\\";
        EXPECT_EQ(lastCounted(), folder);
        if (c.accepted) {
            EXPECT_TRUE(app.messages.shown.empty());
            EXPECT_FALSE(isOpen());
            expectSettings(true, folder, kRescueCaption + folder);
        } else {
            EXPECT_EQ(app.messages.shown, (Shown{{"空のフォルダを指定してください", "Velloran"}}));
            EXPECT_TRUE(isOpen());
            // An inequality check is used because an earlier round may already have stored some
            // other folder.
            EXPECT_NE(app.settings.rescueFolder, folder);
            dlg().window.close();
        }
    }
}

// Choosing E moves the browser to the folder set for E, and the box and candidate follow. Choosing
// D, which has no disc, shows one message and leaves the combo on D, but the browser, box and
// candidate stay on E:\rescue. A ticked OK then accepts E:\rescue\.
TEST_F(RescueDialog, DriveChangeMovesTheCandidateOrReportsADriveNotReady)
{
    dlg().folderBrowser.open("C:\\save");
    // This sets the folder the fake browser moves to when drive E is chosen.
    dlg().folderBrowser.driveFolders['E'] = "E:\\rescue";

    dlg().driveCombo.choose('E');
    EXPECT_EQ(dlg().folderEdit.value, "E:\\rescue\\");
    EXPECT_EQ(dlg().form.candidateFolder(), "E:\\rescue\\");
    EXPECT_TRUE(app.messages.shown.empty());

    dlg().driveCombo.choose('D');  // no disc
    EXPECT_EQ(app.messages.shown, (Shown{{"ドライブの準備ができていません", "Velloran"}}));
    EXPECT_EQ(dlg().driveCombo.selected, 'D');
    EXPECT_EQ(dlg().folderBrowser.current, "E:\\rescue");
    EXPECT_EQ(dlg().folderEdit.value, "E:\\rescue\\");
    EXPECT_EQ(dlg().form.candidateFolder(), "E:\\rescue\\");
    expectSettings(false, "", "Velloran");

    dlg().rescueModeBox.value = 1;
    ok();
    EXPECT_FALSE(isOpen());
    expectSettings(true, "E:\\rescue\\", kRescueCaption + "E:\\rescue\\");
}

// The folder is checked aside: until the answer nothing changes and a further OK asks nothing
// more; the answer applies the mode and folder of the click, and is dropped once the dialog has
// closed.
TEST_F(RescueDialog, OkAppliesWhatWasChosenAtTheClickWhenItsCheckAnswers)
{
    // Holding keeps each check task queued until finish runs it, so the test can act between the
    // click and the answer.
    app.tasks.hold = true;
    dlg().rescueModeBox.value = 1;
    dlg().folderBrowser.open("C:\\full");
    ok();
    // A second OK while a check is pending must queue nothing more, hence the single held task.
    ok();
    ASSERT_EQ(app.tasks.heldCount(), 1u);
    EXPECT_TRUE(isOpen());
    // Running the held check answers with a refusal, since C:\full holds a file.
    app.tasks.finish(0);
    EXPECT_EQ(app.messages.shown, (Shown{{"空のフォルダを指定してください", "Velloran"}}));
    EXPECT_TRUE(isOpen());

    app.messages.shown.clear();
    dlg().folderBrowser.open("C:\\save");
    ok();
    // After the refusal, a new OK queues a fresh check, so the count is back at one.
    ASSERT_EQ(app.tasks.heldCount(), 1u) << "a refused OK may be pressed again";
    dlg().folderBrowser.open("C:\\full");
    dlg().rescueModeBox.value = 0;
    expectSettings(false, "", "Velloran");
    app.tasks.finish(0);
    EXPECT_TRUE(app.messages.shown.empty());
    EXPECT_FALSE(isOpen());
    expectSettings(true, "C:\\save\\", kRescueCaption + "C:\\save\\");

    reopen();
    dlg().rescueModeBox.value = 1;
    dlg().folderBrowser.open("C:\\nested");
    ok();
    // Closing before the answer makes the later answer a no-op, so the settings stay on C:\save\.
    dlg().window.close();
    app.tasks.finish(0);
    EXPECT_TRUE(app.messages.shown.empty());
    expectSettings(true, "C:\\save\\", kRescueCaption + "C:\\save\\");
}

// A third state of the box leaves rescueMode as it was; the emptiness check follows the mode.
TEST_F(RescueDialog, ThirdCheckBoxStateKeepsTheMode)
{
    // A box value of 2 keeps the stored mode, and the files are counted only when that mode is on.
    // Starting off, C:\full is accepted without a count. Starting on, it is refused and leaves the
    // earlier folder and caption.
    struct Case {
        bool startOn;
        const char* opened;
        bool accepted;
    };
    const Case cases[] = {
        {false, "C:\\full", true},  // stays off: nothing to check
        {true, "C:\\full", false},
        {true, "C:\\nested", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.startOn ? "on, " : "off, ") + c.opened);
        app.messages.shown.clear();
        reopen();
        dlg().rescueModeBox.value = c.startOn ? 1 : 0;
        dlg().folderBrowser.open("C:\\save");
        ok();
        ASSERT_FALSE(isOpen());
        // The caption after the first OK is kept to compare with the caption after a refused OK.
        const std::string before = app.window.caption();

        reopen();
        dlg().rescueModeBox.value = 2;
        dlg().folderBrowser.open(c.opened);
        ok();
        const std::string folder = std::string(c.opened) + "\\";
        if (c.accepted) {
            EXPECT_TRUE(app.messages.shown.empty());
            EXPECT_FALSE(isOpen());
            expectSettings(c.startOn, folder, c.startOn ? kRescueCaption + folder : "Velloran");
        } else {
            EXPECT_EQ(app.messages.shown, (Shown{{"空のフォルダを指定してください", "Velloran"}}));
            EXPECT_TRUE(isOpen());
            expectSettings(c.startOn, "C:\\save\\", before);
            dlg().window.close();
        }
    }
}

}  // namespace

// The dialog opens with disc lists ticked and an empty list. Edits are written only by OK or the
// close box, and surrounding spaces and the newline are trimmed from the list path. The next
// opening shows what was last written.
TEST(ChecksumDialog, ShowsTheSettingsAndWritesThemWhenItCloses)
{
    FakeApp app;
    app.form.start();
    app.form.openChecksumDialog();
    ChecksumDialogParts* dlg = app.dialogs.checksumDialog.get();
    EXPECT_EQ(dlg->discListsBox.value, 1);
    EXPECT_EQ(dlg->listEdit.value, "");

    dlg->discListsBox.value = 0;
    dlg->listEdit.value = "  C:\\home\\me\\photos.sha256 \n";
    EXPECT_TRUE(app.settings.discChecksumLists);  // written only when the window closes
    dlg->form.ok();
    EXPECT_FALSE(app.settings.discChecksumLists);
    EXPECT_EQ(app.settings.checksumList.get(), "C:\\home\\me\\photos.sha256");

    // The close box writes too; the next opening shows what was written.
    app.form.openChecksumDialog();
    // The dialog is fetched again so the checks use the one this opening shows.
    dlg = app.dialogs.checksumDialog.get();
    EXPECT_EQ(dlg->discListsBox.value, 0);
    EXPECT_EQ(dlg->listEdit.value, "C:\\home\\me\\photos.sha256");
    dlg->discListsBox.value = 1;
    dlg->listEdit.value = "";
    dlg->window.close();
    EXPECT_TRUE(app.settings.discChecksumLists);
    EXPECT_EQ(app.settings.checksumList.get(), "");
}
