/*
 * Small text helpers: numbers grouped with commas, a path split at its last backslash into folder
 * and name, and text stripped of blanks at both ends.
 */
#include "model/TextHelpers.h"

#include <cctype>

namespace velloran {

std::string withThousandsSeparators(std::int64_t number)
{
    if (number == 0)
        return "0";
    // Work on the magnitude as unsigned so that the most negative value needs no special case.
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    // -1234567 gives the digits "1234567" and then "-1,234,567".
    std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (number < 0)
        out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes wherever the digits still to come are a multiple of three: with 7 digits,
        // at i=1 and i=4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string folderOf(const std::string& path)
{
    // "E:\DOCS\A.TXT" gives "E:\DOCS\"; a root "E:\" gives itself.
    const auto pos = path.rfind('\\');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string fileNameOf(const std::string& strFileName)
{
    const auto pos = strFileName.rfind('\\');
    return pos == std::string::npos ? strFileName : strFileName.substr(pos + 1);
}

std::string withoutSurroundingBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Cast because isspace() is undefined for negative values, which bytes of a non-ASCII name
    // give as char.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    // An all-blank text leaves begin equal to end, giving "".
    return text.substr(begin, end - begin);
}

}  // namespace velloran
