/*
 * Turns Win32 and NTSTATUS codes into Error values that pair a category with the system's message.
 * The paths meet in win32Error: lastError reads the thread's last error, ntError translates the
 * status first, and systemError passes an int through. lastError must be called before another
 * system call can overwrite the code.
 */
#include "platform/windows/error.h"

#include <windows.h>
#include <winternl.h>

#include <cstdio>

#include "platform/backend.h"
#include "platform/windows/wide.h"

namespace platform::win {
namespace {

Errc codeOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Errc::notFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return Errc::denied;
    case ERROR_DIRECTORY:
    case errorStoppedOnSymlink: return Errc::notDir;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return Errc::exists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Errc::busy;
    case ERROR_DIR_NOT_EMPTY: return Errc::notEmpty;
    default: return Errc::other;
  }
}

std::string systemText(DWORD code) {
  wchar_t* buf = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buf, hence the cast of &buf and the LocalFree below. Inserts such as %1 stay as text, since no
  // arguments are passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // If the call fails, buf is still null and n is 0, so the text is empty and the bare number is
  // shown.
  std::wstring text(buf ? buf : L"", n);
  LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'\t'))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return toUtf8(text);
}

}  // namespace

Error win32Error(std::uint32_t code) {
  if (code == ERROR_SUCCESS) return {};
  return makeError(codeOf(code), systemText(code));
}

Error lastError() {
  DWORD code = GetLastError();
  // Callers come here after a failure, so a code of 0 must not turn into success.
  return win32Error(code == ERROR_SUCCESS ? ERROR_GEN_FAILURE : code);
}

Error ntError(std::int32_t status) {
  if (status >= 0) return {};
  ULONG code = RtlNtStatusToDosError(status);
  if (code == ERROR_MR_MID_NOT_FOUND) {  // no Win32 equivalent
    char hex[32];
    std::snprintf(hex, sizeof hex, "NTSTATUS 0x%08lx", static_cast<unsigned long>(status));
    return makeError(Errc::other, hex);
  }
  return win32Error(code);
}

}  // namespace platform::win

namespace platform {

Error backend::systemError(int code) { return win::win32Error(static_cast<std::uint32_t>(code)); }

}  // namespace platform
