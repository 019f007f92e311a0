#pragma once
// Command lines as the C runtime of the started program splits them again.
#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

// One argument, quoted when it is empty or holds a space, tab, newline or quote; the
// backslashes before a quote, and at the end inside quotes, are doubled.
std::string quoteArg(std::string_view arg);

// The program in quotes (its name takes no escapes), then each argument quoted.
std::string commandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace platform::win
