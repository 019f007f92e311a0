/*
 * Reads and sets this process's environment variables as UTF-8, and offers the temporary folder as
 * a fallback path. findEnv tells an unset variable from an empty one, getEnv gives an empty string
 * for both, and setEnv removes the variable when the value is empty.
 */
#include "platform/env.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide.h"

namespace platform {

std::optional<std::string> findEnv(std::string_view name) {
  auto wideName = win::u16(name);
  if (!wideName || wideName->empty()) return std::nullopt;
  std::vector<wchar_t> buf(256);
  for (;;) {
    // A length of 0 can also mean an empty value, and success need not reset the last error: a
    // stale ERROR_ENVVAR_NOT_FOUND would then pass for a missing variable.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wideName->c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) return win::toUtf8(std::wstring_view(buf.data(), n));
    buf.resize(n);  // n counts the terminator when the buffer was too small
  }
}

std::string getEnv(std::string_view name) { return findEnv(name).value_or(""); }

void setEnv(std::string_view name, std::string_view value) {
  auto wideName = win::u16(name);
  auto wideValue = win::u16(value);
  if (!wideName || wideName->empty() || !wideValue) return;
  SetEnvironmentVariableW(wideName->c_str(), value.empty() ? nullptr : wideValue->c_str());
}

std::string localDataFallback() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "";
  std::wstring_view path(buf, n);
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  return win::toUtf8(path);
}

}  // namespace platform
