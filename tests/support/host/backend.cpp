/*
 * Carries out the fixture's link, read-only and environment helpers on a POSIX host. Paths arrive
 * in the program's Windows form and go through platform::host::hostPath before a system call sees
 * them; tempRoot goes the other way and turns a host folder into a Windows path. The symlink
 * makers hand an error back to the caller, while the helpers that return bool record a test
 * failure themselves. ScopedEnv holds a variable's earlier value from its construction to its
 * destruction.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/env.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/path.h"
#include "support/fixture.h"

namespace testsupport {
namespace {

// A link target may be relative; it is then kept relative, with host separators.
std::string hostTarget(const std::string& target) {
  // An absolute target is mapped to its host path, because the system call would not understand a
  // drive letter.
  if (platform::isAbsPath(target)) return platform::host::hostPath(target).value();
  std::string t = target;
  for (char& c : t)
    if (c == '\\') c = '/';
  return t;
}

}  // namespace

std::string tempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts when it is an absolute path; unset or relative, it gives way to /tmp.
  std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
  auto windows = platform::host::windowsPath(root);
  if (!windows) ADD_FAILURE() << "the temporary folder " << root << " is not on a mapped drive";
  return windows.value_or("");
}

platform::Error makeSymlink(const std::string& target, const std::string& linkPath) {
  auto link = platform::host::hostPath(linkPath);
  if (!link.ok()) return link.error;
  if (symlink(hostTarget(target).c_str(), link.value().c_str()) != 0) return platform::host::lastError();
  return {};
}

platform::Error makeDirLink(const std::string& target, const std::string& linkPath) {
  return makeSymlink(target, linkPath);
}

bool makeHardLink(const std::string& target, const std::string& linkPath) {
  auto from = platform::host::hostPath(target);
  auto to = platform::host::hostPath(linkPath);
  if (!from.ok() || !to.ok() || link(from.value().c_str(), to.value().c_str()) != 0) {
    ADD_FAILURE() << "makeHardLink " << linkPath << ": " << platform::host::lastError().text;
    return false;
  }
  return true;
}

bool makeReadOnly(const std::string& path) {
  auto p = platform::host::hostPath(path);
  struct stat st;
  // The mask 07555 clears the three write bits, so 0644 becomes 0444 and 0755 becomes 0555.
  if (!p.ok() || stat(p.value().c_str(), &st) != 0 || chmod(p.value().c_str(), st.st_mode & 07555) != 0) {
    ADD_FAILURE() << "makeReadOnly " << path;
    return false;
  }
  return true;
}

ScopedEnv::ScopedEnv(std::string name, std::string_view value) : name_(std::move(name)) {
  // The old value is copied before setEnv runs, since changing the environment may invalidate
  // getenv's pointer. A variable that was unset leaves saved_ without a value, and the destructor
  // then unsets it again.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  platform::setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
  if (saved_) setenv(name_.c_str(), saved_->c_str(), 1);
  else unsetenv(name_.c_str());
}

}  // namespace testsupport
