#include "platform/system.h"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/windows/nt_error.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

void writeTo(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;  // a GUI program without redirection
  while (!text.empty()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size(), 1 << 30));
    if (!WriteFile(h, text.data(), want, &wrote, nullptr) || wrote == 0) return;
    text.remove_prefix(wrote);
  }
}

}  // namespace

void setErrorMode() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

bool isElevated() { return IsUserAnAdmin() != FALSE; }

Error randomBytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(out.size(), 1 << 30));
    NTSTATUS status = BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return win::ntError(status);
    out = out.subspan(n);
  }
  return {};
}

void msgBox(const std::string& title, const std::string& text) {
  // A NUL ends the shown text early; the box is still worth showing.
  MessageBoxW(nullptr, win::toWide(text).c_str(), win::toWide(title).c_str(), MB_ICONERROR | MB_OK);
}

void writeStdout(std::string_view text) { writeTo(STD_OUTPUT_HANDLE, text); }
void writeStderr(std::string_view text) { writeTo(STD_ERROR_HANDLE, text); }

void exitProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

Result<std::string> executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fail<std::string>(win::lastError());
    if (n < buf.size()) return {win::toUtf8(std::wstring_view(buf.data(), n)), {}};
    buf.resize(buf.size() * 2);  // truncated
  }
}

}  // namespace platform
