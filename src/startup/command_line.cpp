/*
 * Turns a stored command line into the path of its program. Variables are expanded first, then the
 * text is trimmed and cut at a closing quote, after ".exe" or at the first space, in that order of
 * preference.
 */
#include "startup/command_line.h"

#include <algorithm>

#include "platform/env.h"
#include "platform/text.h"

namespace startup {

std::string expandPercent(std::string_view text) {
  std::string out;
  for (;;) {
    std::size_t open = text.find('%');
    std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) return out += text;
    std::string_view name = text.substr(open + 1, close - open - 1);
    out += text.substr(0, open);
    auto value = name.empty() ? std::nullopt : platform::findEnv(name);
    // The value goes to the output, not back into the text being scanned, so percent signs inside
    // it are not expanded. An empty name, as in "%%", is copied unchanged.
    out += value ? std::string_view(*value) : text.substr(open, close - open + 1);
    text.remove_prefix(close + 1);
  }
}

std::string exePath(std::string_view command) {
  const std::string expanded = expandPercent(command);
  std::string_view t = platform::trimSpace(expanded);
  if (t.starts_with('"')) {
    if (std::size_t close = t.find('"', 1); close != std::string_view::npos) return std::string(t.substr(1, close - 1));
  }
  // ".exe" is ASCII, so an ASCII-only lower-casing finds it at the same place.
  std::string lower(t);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  // The search runs on the lowered copy but the cut is made in the original: "C:\Apps\Tool.EXE /q"
  // matches at 12 and yields its first 16 characters, case kept.
  if (std::size_t exe = lower.find(".exe"); exe != std::string::npos) return std::string(t.substr(0, exe + 4));
  std::size_t end = 0;
  while (end < t.size() && !platform::isSpace(t[end])) ++end;
  return std::string(t.substr(0, end));
}

}  // namespace startup
