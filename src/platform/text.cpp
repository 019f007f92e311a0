/*
 * Lower-cases UTF-8 text, compares texts by that form and trims white space. lowerCase changes the
 * leading ASCII bytes in place, then decodes the rest one code point at a time, maps each through
 * lower and appends it again. The mapping is written out as ranges and asks no locale.
 */
#include "platform/text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace platform {
namespace {

bool even(char32_t c) { return c % 2 == 0; }

// Simple lower-case mapping for the scripts a file name is likely to use.
char32_t lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x130) return 'i';
  if (c == 0x178) return 0xFF;
  // Capitals are even here and each small letter follows its capital: U+0100 becomes U+0101, which
  // itself stays.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return even(c) ? c + 1 : c;
  // The parity is reversed here: the odd U+0139 is the capital and becomes U+013A.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even(c) ? c : c + 1;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return even(c) ? c + 1 : c;
  if (c >= 0x531 && c <= 0x556) return c + 48;
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return even(c) ? c + 1 : c;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

}  // namespace

std::string lowerCase(std::string_view text) {
  // Paths are mostly ASCII: up to the first other byte nothing needs decoding.
  std::string out(text);
  size_t i = 0;
  for (; i < out.size() && static_cast<unsigned char>(out[i]) < 0x80; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + ('a' - 'A'));
  if (i == out.size()) return out;
  // The tail is dropped and rebuilt, because a mapping can change a letter's length: U+0130 takes
  // two bytes, its "i" only one.
  out.resize(i);
  while (i < text.size()) {
    char32_t cp = 0;
    size_t len = utf8::decode(text, i, cp, utf8::Surrogates::refuse);
    if (len == 0) {
      out.push_back(text[i++]);
      continue;
    }
    utf8::append(out, lower(cp));
    i += len;
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's buffer and must not outlive it.
std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
