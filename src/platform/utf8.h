#pragma once
// UTF-8 sequences, one code point at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::utf8 {

enum class Surrogates { refuse, accept };  // accept: WTF-8, lone surrogates round-trip

// Decodes the sequence at s[i] into cp and gives its length; 0 when it is not valid
// (truncated, overlong, out of range, or a surrogate that is refused).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp, Surrogates surrogates);
void append(std::string& out, char32_t cp);

// UTF-16 code units (Windows' wide texts) onto the end of out; an unpaired surrogate is
// kept as WTF-8, so that it comes back unchanged.
void appendUtf16(std::string& out, std::u16string_view units);

// UTF-16LE bytes, as the registry stores texts: decoded up to the first NUL unit (or the
// end), an odd last byte ignored, an unpaired surrogate as U+FFFD.
std::string fromUtf16le(std::span<const std::uint8_t> bytes);
// The UTF-16LE bytes of a text, without a terminator; bytes that are not UTF-8 become
// U+FFFD.
std::vector<std::uint8_t> toUtf16le(std::string_view text);

}  // namespace platform::utf8
