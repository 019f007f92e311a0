/*
 * Converts text between UTF-8 and UTF-16 for Windows calls. u16 builds on toWide and refuses NULs;
 * u16Path builds on u16 and adds the prefix for long paths.
 */
#include "platform/windows/wide.h"

#include "platform/path.h"
#include "platform/utf8.h"

namespace platform::win {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Paths of this length or more need the prefix (CreateDirectoryW stops 12 short of MAX_PATH).
constexpr size_t longPath = 248;

}  // namespace

std::wstring toWide(std::string_view text) {
  std::wstring out;
  // Enough room: no UTF-8 sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = utf8::decode(text, i, cp, utf8::Surrogates::accept);
    // Skips a single byte, so decoding resumes at the next one and the loop moves on.
    if (len == 0) {
      cp = replacement;
      len = 1;
    }
    i += len;
    if (cp < 0x10000) {
      out.push_back(static_cast<wchar_t>(cp));
    } else {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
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
  appendUtf8(out, wide);
  return out;
}

void appendUtf8(std::string& out, std::wstring_view wide) {
  utf8::appendUtf16(out, std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::optional<std::wstring> u16(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return toWide(text);
}

std::optional<std::wstring> u16Path(std::string_view path) {
  if (path.size() < longPath || !isAbsPath(path) || path.starts_with("\\\\?\\") ||
      path.starts_with("\\\\.\\"))
    return u16(path);
  // Windows does not normalize a path behind this prefix, so it is cleaned first.
  std::string clean = cleanPath(path);
  if (clean.size() > 2 && clean[1] == ':') return u16("\\\\?\\" + clean);
  // Drops the two leading separators: \\server\share becomes \\?\UNC\server\share.
  return u16("\\\\?\\UNC\\" + clean.substr(2));
}

}  // namespace platform::win
