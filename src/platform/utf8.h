#pragma once
// UTF-8 sequences, one code point at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

enum class Surrogates { refuse, accept };  // accept: WTF-8, lone surrogates round-trip

// Decodes the sequence at s[i] into cp and gives its length; 0 when it is not valid
// (truncated, overlong, out of range, or a surrogate that is refused).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp, Surrogates surrogates);
void append(std::string& out, char32_t cp);

}  // namespace platform::utf8
