/*
 * Converts between UTF-8 and UTF-16. decode and append handle one code point, and the text
 * functions loop over them, joining or splitting surrogate pairs themselves. Invalid UTF-8 does
 * not stop a conversion: decode reports it as length 0, and the calling loop steps on by one byte.
 */
#include "platform/utf8.h"

namespace platform::utf8 {

// i must lie inside s. cp counts only when the result is not 0, as it is written before the checks
// are done.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp, Surrogates surrogates) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: for "\xC3\xA9" the mask is 0x1F, so cp starts as 3 and
  // ends as (3 << 6) | 0x29 = 0xE9.
  cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // An overlong form would turn into a different, shorter text ("\xC0\xAF" into "/").
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF) return 0;
  if (surrogates == Surrogates::refuse && cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

// cp is not checked: a surrogate comes out as three bytes, which is how appendUtf16 keeps an
// unpaired one.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf16(std::string& out, std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    append(out, u);
  }
}

std::string fromUtf16le(std::span<const std::uint8_t> bytes) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t { return bytes[2 * k] | (bytes[2 * k + 1] << 8); };
  std::string out;
  for (std::size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; ++k also uses up the second
      // unit.
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(++k) - 0xDC00);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    append(out, u);
  }
  return out;
}

std::vector<std::uint8_t> toUtf16le(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  auto put = [&](char32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = decode(text, i, cp, Surrogates::refuse);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    if (cp < 0x10000) {
      put(cp);
    } else {
      // For 0x1F600 the rest is 0xF600: its upper bits, 0x3D, give 0xD83D, and the low ten, 0x200,
      // give 0xDE00.
      put(0xD800 | ((cp - 0x10000) >> 10));
      put(0xDC00 | ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace platform::utf8
