/*
 * Carries out the fixture's link, read-only and environment helpers with Win32 calls, converting
 * each UTF-8 path to wide characters on the way in. makeSymlink and makeDirLink both end in
 * checkLinkMade, which looks at the disk instead of relying on the result of the call that made
 * the link. A directory link is a junction, built by hand: an empty folder is created, then
 * junctionData's buffer is set on it as its reparse point.
 */
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/windows/handle.h"
#include "platform/windows/error.h"
#include "platform/windows/wide.h"
#include "support/fixture.h"

namespace testsupport {
namespace {

using platform::win::Handle;

std::wstring wide(const std::string& path) { return platform::win::toWide(path); }

// The reparse data of a junction (IO_REPARSE_TAG_MOUNT_POINT): substitute and print name.
std::vector<char> junctionData(const std::wstring& ntTarget, const std::wstring& printName) {
  USHORT subBytes = static_cast<USHORT>(ntTarget.size() * sizeof(wchar_t));
  USHORT printBytes = static_cast<USHORT>(printName.size() * sizeof(wchar_t));
  const size_t header = 8, names = 8;  // tag, length, reserved; then four offsets and lengths
  USHORT dataBytes = static_cast<USHORT>(names + subBytes + 2 + printBytes + 2);
  std::vector<char> buf(header + dataBytes, 0);
  auto put16 = [&](size_t at, USHORT v) { std::memcpy(buf.data() + at, &v, 2); };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buf.data(), &tag, 4);
  put16(4, dataBytes);
  // Name offsets count from byte 16, where the names begin. The substitute name is at 0 and the
  // print name after its terminator, at 18 in the same example, which is byte 34 of the buffer.
  put16(8, 0);
  put16(10, subBytes);
  put16(12, static_cast<USHORT>(subBytes + 2));
  put16(14, printBytes);
  std::memcpy(buf.data() + 16, ntTarget.data(), subBytes);
  std::memcpy(buf.data() + 16 + subBytes + 2, printName.data(), printBytes);
  return buf;
}

std::wstring fullPath(const std::wstring& path) {
  // Without a buffer the call returns the size including the terminator; with one it returns the
  // length without it, hence the second resize.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

// Wine's CreateSymbolicLinkW reports success and makes nothing; trust only what is there.
platform::Error checkLinkMade(const std::wstring& link) {
  // These are the attributes of the link itself, not of its target, so a link to something missing
  // passes as well.
  DWORD attrs = GetFileAttributesW(link.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  return platform::makeError(platform::Errc::other, "the system made no link (Wine has no reparse points)");
}

}  // namespace

std::string tempRoot() { return platform::localDataFallback(); }

platform::Error makeSymlink(const std::string& target, const std::string& linkPath) {
  std::wstring link = wide(linkPath);
  // Windows has to be told whether a symbolic link leads to a folder, so a relative target is
  // looked up from the link's own folder, as the link will resolve it. A target that does not
  // exist gets a file link. The link itself stores the target as given.
  std::string resolved = platform::isAbsPath(target) ? target : platform::joinPath(platform::dirName(linkPath), target);
  DWORD attrs = GetFileAttributesW(wide(resolved).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (!CreateSymbolicLinkW(link.c_str(), wide(target).c_str(), flags)) return platform::win::lastError();
  return checkLinkMade(link);
}

platform::Error makeDirLink(const std::string& target, const std::string& linkPath) {
  std::wstring link = wide(linkPath);
  if (!CreateDirectoryW(link.c_str(), nullptr)) return platform::win::lastError();
  // A junction holds an absolute path, so a relative target is resolved here against the current
  // folder, not against the link's folder as in makeSymlink.
  std::wstring print = fullPath(wide(target));
  std::vector<char> data = junctionData(L"\\??\\" + print, print);
  platform::Error e;
  {
    // Backup semantics are required to open a folder at all. The handle shares nothing, so the
    // inner block closes it before the link is checked or removed.
    Handle h = platform::win::own(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD got = 0;
    if (!h.valid() || !DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                       static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr))
      e = platform::win::lastError();
  }
  if (!e) e = checkLinkMade(link);
  // On failure the folder made above goes too, so that no plain folder is left under the link's
  // name.
  if (e) RemoveDirectoryW(link.c_str());
  return e;
}

bool makeHardLink(const std::string& target, const std::string& linkPath) {
  if (!CreateHardLinkW(wide(linkPath).c_str(), wide(target).c_str(), nullptr)) {
    ADD_FAILURE() << "makeHardLink " << linkPath << ": " << platform::win::lastError().text;
    return false;
  }
  return true;
}

bool makeReadOnly(const std::string& path) {
  std::wstring p = wide(path);
  DWORD attrs = GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(p.c_str(), attrs | FILE_ATTRIBUTE_READONLY)) {
    ADD_FAILURE() << "makeReadOnly " << path << ": " << platform::win::lastError().text;
    return false;
  }
  return true;
}

ScopedEnv::ScopedEnv(std::string name, std::string_view value) : name_(std::move(name)) {
  std::wstring n = wide(name_);
  // The size includes the terminator, so a variable that is set but empty reports 1 and is saved,
  // while an unset one reports 0.
  DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring old(size, L'\0');
    DWORD len = GetEnvironmentVariableW(n.c_str(), old.data(), size);
    old.resize(len);
    saved_ = platform::win::toUtf8(old);
  }
  platform::setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
  std::wstring n = wide(name_);
  // A null value deletes the variable, which restores one that was unset before.
  SetEnvironmentVariableW(n.c_str(), saved_ ? wide(*saved_).c_str() : nullptr);
}

}  // namespace testsupport
