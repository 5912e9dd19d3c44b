/*
 * Builds a disc the way distributions burn them: a root md5sum.txt made by coreutils and a
 * SHA256SUMS file under docs. It then spoils one md5sum entry and adds an entry for a file the
 * disc lacks. The tests check what the window shows for that disc: its error list, the
 * other-errors box and the message boxes. They also check the command line's JSON report on the
 * same mount, including its --checksums option.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "CheckWindow.h"
#include "DiscFixture.h"
#include "support/Command.h"
#include "support/DrivePaths.h"

namespace velloran::test {
namespace {

using ::testing::ElementsAre;
using Message = std::pair<std::string, std::string>;

// A disc as the distributions burn them: md5sum.txt at the root naming every file as "./path",
// sorted, leaving itself out, made by coreutils; and a per-folder SHA256SUMS in a subfolder.
class ChecksumDiscTest : public DiscFixture {
protected:
    ChecksumDiscTest() : DiscFixture("CHECKSUMS") {}

    void SetUp() override
    {
        DiscFixture::SetUp();
        m_source.textFile("README", "read me\n");
        m_source.file("pool/main/a b.deb", 70000);
        m_source.file("pool/main/写真 1.jpg", 4097);
        m_source.file("docs/manual.pdf", 300000);
        m_source.textFile("docs/notes.txt", "notes\n");
        m_source.file("empty.dat", 0);
        // md5sum.txt is opened by the pipeline's redirection while find may still be running, so
        // find must leave it out by name.
        listWithCoreutils("", "md5sum", "md5sum.txt",
                          "find . -type f ! -name md5sum.txt | LC_ALL=C sort");
        // The two files are named explicitly, so SHA256SUMS lists just them. It is made after
        // md5sum.txt, which therefore does not name it.
        listWithCoreutils("docs", "sha256sum", "SHA256SUMS", "ls manual.pdf notes.txt");
        // One entry wrong, one file the disc does not have.
        edit("md5sum.txt", "  ./docs/notes.txt", "00000000000000000000000000000000");
        append("md5sum.txt", "d41d8cd98f00b204e9800998ecf8427e  ./gone/away.txt\n");
    }

    void listWithCoreutils(const std::string& folder, const std::string& tool,
                           const std::string& list, const std::string& files)
    {
        // The folder and list name arrive as $1 and $2, with "sh" as $0, instead of inside the
        // script text. The names pass through NUL separators to xargs -0, so "a b.deb" and "写真
        // 1.jpg" stay whole.
        const CommandResult made = runCommand(
            {"sh", "-c",
             "cd \"$1\" && " + files + " | tr '\\n' '\\0' | xargs -0 " + tool + " > \"$2\"", "sh",
             (m_source.root() / folder).string(), list});
        ASSERT_TRUE(made.ok()) << made.output;
    }
    // Puts `digest` in place of the digest on the line that ends with `name`.
    void edit(const std::string& list, const std::string& name, const std::string& digest)
    {
        std::ifstream in(m_source.root() / list);
        std::string line;
        std::string text;
        while (std::getline(in, line)) {
            if (line.ends_with(name))
                line = digest + name;
            text += line + "\n";
        }
        // The whole file is rewritten with every line ended by a newline, even a last line that
        // had none.
        std::ofstream(m_source.root() / list, std::ios::trunc) << text;
    }
    void append(const std::string& list, const std::string& line)
    {
        std::ofstream(m_source.root() / list, std::ios::app) << line;
    }
};

TEST_F(ChecksumDiscTest, ExactlyTheWrongEntryMismatchesAndTheAbsentFileIsMissing)
{
    CheckWindow& w = openDisc();
    w.check();
    // Only the edited entry reaches the error list. The absent file is reported in the
    // other-errors box instead.
    EXPECT_THAT(w.rows("errorList"),
                ElementsAre(Row{"1", onDiscD("docs/notes.txt"), "内容が一致しません (MD5)"}));
    EXPECT_EQ(w.otherErrorsBox(), "チェックサムリスト D:\\md5sum.txt にあるファイルがディスクに"
                                  "ありません: D:\\gone\\away.txt\n");
    EXPECT_THAT(w.messages(), ElementsAre(Message{"1個のファイルにエラーがあります", "Velloran"}));
}

TEST_F(ChecksumDiscTest, AFileTheMediumFailsIsAReadErrorNotAMismatch)
{
    CheckWindow& w = openDisc("eio pool/main/a b.deb 40000 40000\n");
    w.check();
    EXPECT_THAT(w.rows("errorList"),
                ElementsAre(Row{"1", onDiscD("docs/notes.txt"), "内容が一致しません (MD5)"},
                            Row{"2", onDiscD("pool/main/a b.deb"),
                                "リードエラー 39,936～40,447の間にエラーあり"}));
    EXPECT_THAT(w.messages(), ElementsAre(Message{"2個のファイルにエラーがあります", "Velloran"}));

    // The command line's report says the same of each file the lists name. Its drive letter is
    // whichever the command line gives the mount: the paths are compared below it.
    const auto report = m_tmp / "report.json";
    const CommandResult result =
        runCommand({VELLORAN_PROGRAM, "--check", discRoot().string(), "--report", report.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in);
    std::map<std::string, std::string> verified;
    for (const auto& file : json["files"])
        if (file.contains("verification"))
            verified[file["path"].get<std::string>().substr(3)] =
                file["verification"].get<std::string>();
    EXPECT_EQ(verified, (std::map<std::string, std::string>{
                            {onDiscD("README").substr(3), "matches"},
                            {onDiscD("empty.dat").substr(3), "matches"},
                            {onDiscD("docs/manual.pdf").substr(3), "matches"},
                            {onDiscD("docs/notes.txt").substr(3), "mismatch"},
                            {onDiscD("pool/main/a b.deb").substr(3), "not_verifiable"},
                            {onDiscD("pool/main/写真 1.jpg").substr(3), "matches"},
                        }));
    const nlohmann::json& lists = json["checksum_lists"];
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]["path"].get<std::string>().substr(3), "md5sum.txt");
    // Seven entries: the six files find listed, plus the appended absent one. Of these, four
    // match, notes.txt mismatches, the unreadable a b.deb cannot be verified and gone/away.txt is
    // missing.
    EXPECT_EQ(lists[0]["entries"], 7);
    EXPECT_EQ(lists[0]["matched"], 4);
    EXPECT_EQ(lists[0]["mismatched"], 1);
    EXPECT_EQ(lists[0]["not_verifiable"], 1);
    EXPECT_EQ(lists[0]["missing"], 1);
    EXPECT_EQ(lists[1]["path"].get<std::string>().substr(3), "docs\\SHA256SUMS");
    // Both files in docs match, because the edit touched md5sum.txt only.
    EXPECT_EQ(lists[1]["matched"], 2);
}

// The command line's --checksums: off leaves every list alone; a list of the user's, kept
// outside the disc, names files from the disc's root.
TEST_F(ChecksumDiscTest, TheCommandLineTakesAListOfItsOwnOrNone)
{
    mountDisc();
    const auto report = m_tmp / "off.json";
    CommandResult result = runCommand({VELLORAN_PROGRAM, "--check", discRoot().string(),
                                       "--checksums", "off", "--report", report.string()});
    // With no list read, the spoilt and absent entries cost nothing, so the run exits with 0.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    nlohmann::json json = nlohmann::json::parse(std::ifstream(report));
    EXPECT_TRUE(json["checksum_lists"].empty());
    EXPECT_EQ(json["end"], "normal");

    const auto mine = m_tmp / "mine.sha256";
    // The 64 zeros have a SHA-256 digest's length. The path has no "./" and is taken from the
    // disc's root.
    std::ofstream(mine) << std::string(64, '0') << "  pool/main/a b.deb\n";
    const auto withMine = m_tmp / "mine.json";
    result = runCommand({VELLORAN_PROGRAM, "--check", discRoot().string(), "--checksums",
                         mine.string(), "--report", withMine.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    json = nlohmann::json::parse(std::ifstream(withMine));
    ASSERT_EQ(json["checksum_lists"].size(), 3u);
    std::string minePath = "C:" + mine.string();
    std::replace(minePath.begin(), minePath.end(), '/', '\\');
    // The user's list comes first, ahead of the disc's two. Its path is the host path put under C:
    // with slashes turned to backslashes, so /tmp/x/mine.sha256 becomes C:\tmp\x\mine.sha256.
    EXPECT_EQ(json["checksum_lists"][0]["path"], minePath);
    EXPECT_EQ(json["checksum_lists"][0]["mismatched"], 1);
    for (const auto& file : json["files"]) {
        // Matched by the path's end, since the start holds whatever drive letter the run chose.
        if (file["path"].get<std::string>().ends_with("\\a b.deb")) {
            EXPECT_EQ(file["result"], "checksum_mismatch");
        }
    }
}

}  // namespace
}  // namespace velloran::test
