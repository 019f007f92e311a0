#pragma once
// Text helpers shared by both backends and the code above them. Texts are UTF-8.
#include <string>
#include <string_view>

namespace platform {

// Unicode simple lower-casing of a UTF-8 text; bytes that are not valid UTF-8 are kept.
std::string lowerCase(std::string_view text);

// Equal ignoring letter case (compares the lower-cased forms).
bool equalFold(std::string_view a, std::string_view b);

// The text without the white space (space, tab, line ends, vertical tab, form feed) at
// both ends.
std::string_view trimSpace(std::string_view text);
bool isSpace(char c);

}  // namespace platform
