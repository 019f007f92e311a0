#pragma once
// Command lines as the Run keys hold them.
#include <string>
#include <string_view>

namespace startup {

// Each %NAME% of a variable that exists (matched without regard to case) is replaced by
// its value, once; any other % text stays as written.
std::string expandPercent(std::string_view text);

// The program a command line starts: the quoted part, else up to the first ".exe", else
// the first word. Expanded and trimmed first.
std::string exePath(std::string_view command);

}  // namespace startup
