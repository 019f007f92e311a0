#include "disk/recyclable.h"

#include <mutex>
#include <set>

#include "disk/protect.h"

namespace disk {
namespace {

std::mutex recyclableLock;
std::set<std::string> recyclable;

}  // namespace

void replaceRecyclable(std::vector<BigFile>& biggest) {
  std::lock_guard lock(recyclableLock);
  recyclable.clear();
  for (BigFile& f : biggest) {
    f.Protected = isProtected(f.Path);
    if (!f.Protected) recyclable.insert(f.Path);
  }
}

bool isRecyclable(const std::string& path) {
  std::lock_guard lock(recyclableLock);
  return recyclable.count(path) > 0;
}

void forgetRecyclable(const std::string& path) {
  std::lock_guard lock(recyclableLock);
  recyclable.erase(path);
}

}  // namespace disk
