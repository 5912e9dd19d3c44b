/*
 * Checks that the manual page and the program's usage text name exactly the same long options. The
 * page source is read with roff's escaped hyphens made plain, both texts are reduced to sets by
 * one pattern, and the sets must be equal.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/CommandLine.h"

namespace {

std::set<std::string> optionsIn(const std::string& text)
{
    // At least two lowercase letters after the dashes, ending on a letter, so a trailing hyphen is
    // never part of an option.
    static const std::regex option("--[a-z][a-z-]*[a-z]");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The page as a reader sees its words: roff writes a hyphen as "\-".
std::string manualPageText()
{
    std::ifstream in(VELLORAN_MANUAL_PAGE);
    std::stringstream source;
    source << in.rdbuf();
    std::string text = source.str();
    // Erasing only the backslash leaves the hyphen, and the search goes on from that hyphen.
    for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

TEST(ManualPage, NamesEveryOptionOfTheUsageAndNoOther)
{
    const std::string page = manualPageText();
    ASSERT_FALSE(page.empty()) << VELLORAN_MANUAL_PAGE;
    const std::set<std::string> usage = optionsIn(velloran::usageText());
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(optionsIn(page), usage);
}

}  // namespace
