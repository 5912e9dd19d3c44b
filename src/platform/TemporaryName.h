#pragma once

#include <climits>
#include <string>
#include <string_view>

namespace velloran {

// A copy that cannot be written as an unnamed file is written as ".velloran-<pid>-<n>.tmp" in its
// destination folder until it is complete: the process id tells a later rescue run which of
// these a killed program left behind.
inline std::string temporaryName(long pid, unsigned long number)
{
    return ".velloran-" + std::to_string(pid) + "-" + std::to_string(number) + ".tmp";
}

// The process id in a temporary's name; 0 when the name is not exactly one temporaryName() gives
// (a leading zero or a number 0 makes it someone else's file).
template <class Char> long temporaryPid(std::basic_string_view<Char> name)
{
    constexpr std::string_view prefix = ".velloran-";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size())
        return 0;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (name[i] != static_cast<Char>(prefix[i]))
            return 0;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (name[name.size() - suffix.size() + i] != static_cast<Char>(suffix[i]))
            return 0;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    const auto isDigit = [](Char c) {
        return c >= static_cast<Char>('0') && c <= static_cast<Char>('9');
    };
    const std::size_t dash = name.find(static_cast<Char>('-'));
    if (dash == std::basic_string_view<Char>::npos || dash == 0 || dash + 1 == name.size() ||
        name[0] == static_cast<Char>('0') || name[dash + 1] == static_cast<Char>('0'))
        return 0;
    for (std::size_t i = dash + 1; i < name.size(); ++i)
        if (!isDigit(name[i]))
            return 0;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (!isDigit(name[i]))
            return 0;
        const auto digit = static_cast<long>(name[i] - static_cast<Char>('0'));
        if (pid > (LONG_MAX - digit) / 10)
            return 0;
        pid = pid * 10 + digit;
    }
    return pid;
}

}  // namespace velloran
