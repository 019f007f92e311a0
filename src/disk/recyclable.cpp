/*
 * Keeps the files that may be recycled in one map, keyed by path, and opens a file again only if
 * it still matches what was noted of it. replaceRecyclable() swaps in a whole new set, and find()
 * copies an entry out under the lock, so that reopenListed() does its file work without it. Keys
 * are compared byte for byte, so a path spelled in another case is not found.
 */
#include "disk/recyclable.h"

#include <map>
#include <mutex>

#include "platform/path.h"
#include "platform/text.h"

namespace disk {
namespace {

std::mutex recyclableLock;
std::map<std::string, Listed> recyclable;

std::optional<Listed> find(const std::string& path) {
  std::lock_guard lock(recyclableLock);
  auto it = recyclable.find(path);
  if (it == recyclable.end()) return std::nullopt;
  return it->second;
}

platform::Result<platform::HeldFile> notListed() {
  return platform::fail<platform::HeldFile>(platform::makeError(platform::Errc::denied, "not the file listed"));
}

}  // namespace

void replaceRecyclable(std::vector<BigFile>& biggest, const std::string& root,
                       const std::optional<platform::Identity>& rootId, const Protection& p) {
  // Filled before the lock is taken, because isProtected() opens files; until the swap, readers
  // see the previous set whole.
  std::map<std::string, Listed> fresh;
  for (BigFile& f : biggest) {
    f.Protected = isProtected(f.Path, p);
    // No file identity is noted here, so reopenListed() tells these files by root, place, size and
    // time.
    if (!f.Protected && rootId) fresh.emplace(f.Path, Listed{root, *rootId, f.Size, f.Mod, std::nullopt});
  }
  std::lock_guard lock(recyclableLock);
  recyclable = std::move(fresh);
}

bool isRecyclable(const std::string& path) { return find(path).has_value(); }

void forgetRecyclable(const std::string& path) {
  std::lock_guard lock(recyclableLock);
  recyclable.erase(path);
}

platform::Result<platform::HeldFile> reopenRecyclable(const std::string& path) {
  auto listed = find(path);
  if (!listed) return notListed();
  return reopenListed(path, *listed);
}

platform::Result<platform::HeldFile> reopenListed(const std::string& path, const Listed& listed) {
  // The separator keeps namesakes out: for the root "D:\data", "D:\database\x" is not below it. A
  // drive root such as "D:\" already has one.
  const std::string prefix = listed.root.ends_with('\\') ? listed.root : listed.root + "\\";
  if (!path.starts_with(prefix)) return notListed();
  const std::string_view rest = std::string_view(path).substr(prefix.size());
  auto held = platform::holdFileBelow(listed.root, rest);
  if (!held.ok()) return held.error.code == platform::Errc::notDir ? notListed() : std::move(held);
  auto rootId = platform::dirIdentity(held.value().folders.front());
  auto info = platform::entryInfo(held.value().file);
  auto rootPath = platform::finalPath(held.value().folders.front());
  auto filePath = platform::finalPath(held.value().file);
  auto fileId = platform::entryIdentity(held.value().file);
  // All five must have succeeded before their values are read below.
  for (const platform::Error* e : {&rootId.error, &info.error, &rootPath.error, &filePath.error, &fileId.error})
    if (*e) return platform::fail<platform::HeldFile>(*e);
  // Where the file system says the file lies, for a link that was followed after all (Wine
  // follows a Unix one, which it cannot tell from a folder when opening).
  const bool inPlace = platform::equalFold(filePath.value(), platform::joinPath(rootPath.value(), rest));
  if (rootId.value() != listed.rootId || !inPlace || info.value().kind != platform::Kind::file ||
      info.value().size != listed.size || info.value().modMs != listed.modMs ||
      (listed.id && fileId.value() != *listed.id))
    return notListed();
  return held;
}

}  // namespace disk
