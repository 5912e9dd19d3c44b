// The licence, said the same everywhere it is said: GPL version 3 or later.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CommandLine.h"
#include "model/Version.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so line endings are compared byte for byte; a file that
// cannot be opened yields an empty string, so the checks below fail instead of throwing.
std::string textOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The one licence sentence that both the version text and the manual page must carry word for
// word.
const std::string GnuLicenceLine =
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.";

TEST(Licence, VersionIsPrintedAsGnuProgramsPrintIt)
{
    EXPECT_EQ(velloran::versionText(),
              "Velloran " + std::string(velloran::ProgramVersion) + "\nCopyright (C) " +
                  std::string(velloran::ProgramReleaseYear) + " The Velloran developers\n" +
                  GnuLicenceLine +
                  "\nThis is free software: you are free to change and redistribute it.\n"
                  "There is NO WARRANTY, to the extent permitted by law.\n");
    // The release year is held as text and must be exactly four characters long.
    EXPECT_EQ(velloran::ProgramReleaseYear.size(), 4u);
}

TEST(Licence, TheTreeThePageThePackageAndTheMetainfoSayGplV3OrLater)
{
    // Every path below is joined to the tree top named by VELLORAN_SOURCE_DIR, so the test does
    // not depend on the working directory.
    const fs::path top = VELLORAN_SOURCE_DIR;
    const std::string licence = textOf(top / "LICENSE");
    EXPECT_TRUE(licence.starts_with("                    GNU GENERAL PUBLIC LICENSE\n"
                                    "                       Version 3, 29 June 2007\n"));
    // Debian's copy, where there is one, word for word.
    if (fs::exists("/usr/share/common-licenses/GPL-3")) {
        // Only where the system copy exists must LICENSE match it exactly; elsewhere only its
        // heading is checked.
        EXPECT_EQ(licence, textOf("/usr/share/common-licenses/GPL-3"));
    }

    const std::string page = textOf(top / "packaging" / "velloran.1.in");
    EXPECT_TRUE(contains(page, ".SH COPYRIGHT\n")) << page;
    EXPECT_TRUE(contains(page, GnuLicenceLine)) << page;

    // Debian's machine-readable format: every file under the one licence, given in full.
    const std::string copyright = textOf(top / "packaging" / "debian" / "copyright");
    EXPECT_TRUE(copyright.starts_with(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(contains(copyright, "\nFiles: *\nCopyright: "));
    // The licence name appears twice in a row: once closing the Files stanza and once opening the
    // stanza with the full text.
    EXPECT_TRUE(contains(copyright, "\nLicense: GPL-3+\n\nLicense: GPL-3+\n"));
    EXPECT_TRUE(contains(copyright, "either version 3 of the License, or\n (at your option) any "
                                    "later version."));
    EXPECT_TRUE(contains(copyright, "\"/usr/share/common-licenses/GPL-3\"."));

    const std::string metainfo =
        textOf(top / "packaging" / "invalid.velloran.Velloran.metainfo.xml.in");
    // The metainfo and the README use the GPL-3.0-or-later identifier, not the short GPL-3+ form.
    EXPECT_TRUE(contains(metainfo, "<project_license>GPL-3.0-or-later</project_license>"));
    EXPECT_TRUE(contains(textOf(top / "README.md"), "(GPL-3.0-or-later)"));
}

}  // namespace
