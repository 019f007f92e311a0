#include "platform/system.h"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/fault.h"
#include "platform/path.h"
#include "platform/windows/error.h"
#include "platform/windows/system_folder.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

// A console takes UTF-16 whatever its code page; a file or pipe gets the bytes as they are.
void writeConsole(HANDLE h, std::string_view text) {
  std::wstring wide = win::toWide(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(rest.size(), 1 << 14));
    if (!WriteConsoleW(h, rest.data(), want, &wrote, nullptr) || wrote == 0) return;
    rest.remove_prefix(wrote);
  }
}

void writeTo(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (!usable(h)) return;  // a GUI program without redirection or console
  if (isConsole(h)) return writeConsole(h, text);
  while (!text.empty()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size(), 1 << 30));
    if (!WriteFile(h, text.data(), want, &wrote, nullptr) || wrote == 0) return;
    text.remove_prefix(wrote);
  }
}

// A folder given by one of the two Get*DirectoryW calls; "" if it fails.
std::string folderOf(UINT (*get)(LPWSTR, UINT)) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    UINT n = get(buf.data(), static_cast<UINT>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return win::toUtf8(std::wstring_view(buf.data(), n));
    buf.resize(n);  // n counts the terminating NUL when the buffer is too small
  }
}

}  // namespace

// "" when the folder is unknown: never the bare name.
std::string win::systemProgram(std::string_view name) {
  std::string folder = folderOf(GetSystemDirectoryW);
  return folder.empty() ? "" : joinPath(folder, name);
}

std::string win::windowsProgram(std::string_view name) {
  std::string folder = folderOf(GetWindowsDirectoryW);
  return folder.empty() ? "" : joinPath(folder, name);
}

void setErrorMode() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// Sockets are not counted against a per-process limit here.
void raiseDescriptorLimit() {}

std::size_t descriptorLimit() { return SIZE_MAX; }

bool isElevated() {
  if (auto faked = fault::check(fault::Op::elevated, "")) return faked.code != Errc::denied;
  return IsUserAnAdmin() != FALSE;
}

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

void attachConsole() {
  const DWORD which[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (std::all_of(std::begin(which), std::end(which), [](DWORD w) { return usable(GetStdHandle(w)); })) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without a console
  for (DWORD w : which) {
    if (usable(GetStdHandle(w))) continue;  // redirected: stays so
    // Owned by the standard handle for the rest of the process.
    HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (con != INVALID_HANDLE_VALUE) SetStdHandle(w, con);
  }
}

bool stderrIsConsole() { return isConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void exitProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

std::int64_t processId() { return GetCurrentProcessId(); }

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
