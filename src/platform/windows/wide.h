#pragma once
// UTF-8 <-> UTF-16 for Windows calls. File names may hold unpaired surrogates; they go
// through UTF-8 in its generalized form (WTF-8), so every name round-trips.
#include <optional>
#include <string>
#include <string_view>

namespace platform::win {

std::wstring toWide(std::string_view utf8);  // bytes that are not UTF-8 become U+FFFD
std::string toUtf8(std::wstring_view wide);
void appendUtf8(std::string& out, std::wstring_view wide);  // toUtf8 onto the end of out

// The NUL-terminated UTF-16 copy of a text for a Windows call; empty when the text holds
// a NUL, which the call would take for its end.
std::optional<std::wstring> u16(std::string_view text);

// u16 for a path: an absolute path too long for the plain form is cleaned and gets the
// extended-length prefix, so the calls that take it are not held to MAX_PATH.
std::optional<std::wstring> u16Path(std::string_view path);

}  // namespace platform::win
