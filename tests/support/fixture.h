#pragma once
// Small file-system fixture for tests, on both builds. Paths are Windows paths, as
// everywhere above the platform layer. Helpers that return bool record a test failure
// (with the path and the system's text) when they fail, so a test can simply go on, or
// stop with ASSERT_TRUE when what follows depends on them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fault.h"

namespace testsupport {

// ---- Backend-specific (tests/support/host/, tests/support/windows/) ----

// The folder under which TempDir creates its folders. Host: $TMPDIR or /tmp, in
// Windows form. Windows: the user's temporary folder.
std::string tempRoot();

// A symbolic link at linkPath pointing to target (a file or a folder). Returns the
// failure instead of failing the test: a Windows account may lack the right to make
// symbolic links, and the test then skips.
platform::Error makeSymlink(const std::string& target, const std::string& linkPath);

// A link to the folder target at linkPath, the kind a user can plant without rights:
// host: a symbolic link; Windows: a junction. Returns the failure like makeSymlink.
platform::Error makeDirLink(const std::string& target, const std::string& linkPath);

// A second name, linkPath, for the existing file target (a hard link).
bool makeHardLink(const std::string& target, const std::string& linkPath);

// Makes the file read-only: host: removes every write permission; Windows: sets the
// read-only attribute.
bool makeReadOnly(const std::string& path);

// Sets the environment variable for the lifetime of the object (an empty value unsets
// it) and puts the previous raw value (or its absence) back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::string_view value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// ---- Neutral, written against the platform API only ----

// A new, empty folder with a unique name under tempRoot(); the destructor removes it
// with everything in it (never following links inside it).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative path such as "a\\b.txt" or "a/b.txt".
  std::string sub(std::string_view relative) const;

 private:
  std::string path_;
};

// Creates the folder and its missing parents.
bool makeDir(const std::string& path);

// Creates or replaces the file with the content, creating missing parent folders.
bool writeFile(const std::string& path, std::string_view content = {});

// Same, with `size` bytes of filler.
bool writeSizedFile(const std::string& path, std::int64_t size);

// Sets the file's or folder's last-write time, in Unix milliseconds.
bool setModTime(const std::string& path, std::int64_t modMs);

// Sets the last-write time to `age` before now (a negative age dates it in the future).
bool setAge(const std::string& path, std::chrono::milliseconds age);

std::int64_t nowMs();

// The names in the folder, sorted by byte value; links are listed, not followed.
// Records a failure and returns what it could read when the folder cannot be listed.
std::vector<std::string> listNames(const std::string& path);

// Removes the file, link or folder tree at path, never following links, read-only files
// included. A missing path is fine.
bool removeTree(const std::string& path);

// Injects failures through platform::fault for the lifetime of the object.
class ScopedFault {
 public:
  explicit ScopedFault(platform::fault::Hook hook) { platform::fault::setHook(std::move(hook)); }
  ~ScopedFault() { platform::fault::setHook({}); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

// A hook for ScopedFault under which platform::isElevated() answers `elevated`.
platform::fault::Hook elevation(bool elevated);

}  // namespace testsupport
