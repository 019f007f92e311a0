#include "platform/windows/wide.h"

#include "platform/path.h"

namespace platform::win {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one sequence at s[i] into cp and gives its length; 0 when it is not valid.
// Surrogates encoded on their own (ED A0..BF xx) are accepted: that is WTF-8.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF) return 0;  // overlong or out of range
  return len;
}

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

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Paths of this length or more need the prefix (CreateDirectoryW stops 12 short of MAX_PATH).
constexpr size_t longPath = 248;

}  // namespace

std::wstring toWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t len = decode(utf8, i, cp);
    if (len == 0) {
      cp = replacement;
      len = 1;
    }
    i += len;
    if (cp < 0x10000) {
      out.push_back(static_cast<wchar_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 | (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 | (cp & 0x3FF)));
    }
  }
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t u = static_cast<char16_t>(wide[i]);
    if (isHigh(u) && i + 1 < wide.size() && isLow(static_cast<char16_t>(wide[i + 1]))) {
      char32_t low = static_cast<char16_t>(wide[++i]);
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    append(out, u);
  }
  return out;
}

std::optional<std::wstring> u16(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return toWide(text);
}

std::optional<std::wstring> u16Path(std::string_view path) {
  if (path.size() < longPath || !isAbsPath(path) || path.starts_with("\\\\?\\") ||
      path.starts_with("\\\\.\\"))
    return u16(path);
  std::string clean = cleanPath(path);
  if (clean.size() > 2 && clean[1] == ':') return u16("\\\\?\\" + clean);
  return u16("\\\\?\\UNC\\" + clean.substr(2));
}

}  // namespace platform::win
