/*
 * Gives tests temporary folders and file helpers built on the platform layer. Most helpers pass
 * the platform's result through one check that records a test failure and turns it into a bool.
 * Removal is done relative to an opened parent folder, working from the deepest entries upwards.
 */
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"

namespace testsupport {
namespace {

// An Error tests true when it holds a failure, so success is the early return. ADD_FAILURE marks
// the test as failed without ending it.
bool check(const platform::Error& e, const char* what, const std::string& path) {
  if (!e) return true;
  ADD_FAILURE() << what << " " << path << ": " << e.text;
  return false;
}

// Eight random bytes give 16 hex digits, high half first: 0xa7 becomes "a7".
std::string uniqueName() {
  std::array<std::uint8_t, 8> bytes{};
  EXPECT_FALSE(platform::randomBytes(bytes));
  std::string name = "vantle-test-";
  for (std::uint8_t b : bytes) {
    name.push_back("0123456789abcdef"[b >> 4]);
    name.push_back("0123456789abcdef"[b & 15]);
  }
  return name;
}

platform::Error removeFile(const platform::Dir& parent, const std::string& name) {
  platform::Error e = platform::removeFileAt(parent, name);  // read-only ones too
  // A file that is already gone counts as removed, so a test may delete its own files before the
  // cleanup runs.
  return e.code == platform::Errc::notFound ? platform::Error{} : e;
}

platform::Error removeTreeAt(const platform::Dir& parent, const std::string& name, const platform::FileInfo& info) {
  // Only a real folder is descended into; any other kind is removed by its name alone.
  if (info.kind != platform::Kind::folder) return removeFile(parent, name);
  auto dir = platform::openDirAt(parent, name);
  if (!dir.ok()) return dir.error;
  std::vector<platform::DirEntry> entries;
  if (auto e = platform::listDir(dir.value(), entries)) return e;
  // A folder must be empty before it can be removed, so its entries go first. The first failure
  // ends the whole removal and leaves the rest in place.
  for (const auto& entry : entries)
    if (auto e = removeTreeAt(dir.value(), entry.name, entry.info)) return e;
  return platform::removeDirAt(parent, name);
}

}  // namespace

// A folder that cannot be made is recorded as a test failure, not thrown, so the object exists
// either way.
TempDir::TempDir() : path_(platform::joinPath(tempRoot(), uniqueName())) { makeDir(path_); }

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::sub(std::string_view relative) const { return platform::joinPath(path_, relative); }

bool makeDir(const std::string& path) { return check(platform::makeDirs(path), "makeDirs", path); }

bool writeFile(const std::string& path, std::string_view content) {
  // The write is skipped when the parent folder could not be made, so one cause gives one recorded
  // failure.
  return makeDir(platform::dirName(path)) &&
         check(platform::writeFileDurable(path, std::string(content)), "writeFileDurable", path);
}

bool writeSizedFile(const std::string& path, std::int64_t size) {
  // The content is built in memory first, so the size must not be negative and should stay modest.
  return writeFile(path, std::string(static_cast<size_t>(size), 'x'));
}

bool setModTime(const std::string& path, std::int64_t modMs) {
  return check(platform::setModTime(path, modMs), "setModTime", path);
}

// An age of one hour subtracts 3,600,000 from the current milliseconds.
bool setAge(const std::string& path, std::chrono::milliseconds age) { return setModTime(path, nowMs() - age.count()); }

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> listNames(const std::string& path) {
  std::vector<std::string> names;
  auto dir = platform::openDir(path, platform::Follow::no);
  if (!check(dir.error, "openDir", path)) return names;
  std::vector<platform::DirEntry> entries;
  // The result is not tested here, so names read before a failure are still returned.
  check(platform::listDir(dir.value(), entries), "listDir", path);
  for (auto& entry : entries) names.push_back(std::move(entry.name));
  std::sort(names.begin(), names.end());
  return names;
}

bool removeTree(const std::string& path) {
  // The path itself is looked at without following, so a link is removed and its target stays; the
  // parent below may be reached through a link.
  auto info = platform::statPath(path, platform::Follow::no);
  if (info.error.code == platform::Errc::notFound) return true;
  if (!check(info.error, "statPath", path)) return false;
  auto parent = platform::openDir(platform::dirName(path), platform::Follow::yes);
  if (!check(parent.error, "openDir", platform::dirName(path))) return false;
  return check(removeTreeAt(parent.value(), platform::baseName(path), info.value()), "removeTree", path);
}

platform::fault::Hook elevation(bool elevated) {
  return [elevated](platform::fault::Op op, std::string_view) {
    if (op != platform::fault::Op::elevated) return platform::Error{};
    // Both answers are given as errors and differ only in the code: denied stands for not
    // elevated, other for elevated. Different operations get an empty Error.
    return platform::makeError(elevated ? platform::Errc::other : platform::Errc::denied, "faked elevation");
  };
}

}  // namespace testsupport
