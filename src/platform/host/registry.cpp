// The stand-in registry: "registry.reg" in the data folder, in the Registry Editor's
// export format (reg_file.h). Readers take the file as it is at that moment; writers
// rewrite it whole through a temporary file, one at a time, so no concurrent change is
// lost.
#include "platform/registry.h"

#include <mutex>

#include "platform/backend.h"
#include "platform/env.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/host/handle.h"
#include "platform/host/reg_file.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace platform {
namespace {

using host::RegFile;
using host::regError;

struct OpenKey {
  std::string path;
};

// The writers' lock, and the last fault reported, so that each is reported once.
struct Store {
  std::mutex writeLock;
  std::mutex reportLock;
  std::string reported;
};

Store& store() {
  static auto& s = *new Store;  // never destroyed: requests may still run at exit
  return s;
}

std::string hivePath() { return joinPath(dataFolder(), "registry.reg"); }

void reportOnce(const std::string& path, const Error& fault) {
  std::lock_guard lock(store().reportLock);
  std::string message = "Vantle: " + nativePath(path) + ": " + fault.text +
                        "; it is read up to there and not written until it is fixed.\n";
  if (store().reported == message) return;
  store().reported = message;
  writeStderr(message);
}

RegFile parseFile(const std::string& path, const std::string& raw) {
  RegFile file = host::decodeRegFile(raw);
  if (file.unwritable) reportOnce(path, file.unwritable);
  return file;
}

std::string firstLineWith(const std::string& text, std::string_view prefix) {
  for (std::string_view line : host::textLines(text))
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
  return "";
}

// PRETTY_NAME of os-release, its shell quoting undone.
std::string osName() {
  auto text = host::readHostFile("/etc/os-release");
  if (!text.ok()) text = host::readHostFile("/usr/lib/os-release");
  const std::string line = firstLineWith(text.value(), "PRETTY_NAME=");
  std::string_view v = trimSpace(line);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
    const bool escapes = v[0] == '"';
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (escapes && v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

std::string cpuModel() {
  auto text = host::readHostFile("/proc/cpuinfo");
  if (!text.ok()) return "";
  for (std::string_view line : host::textLines(text.value())) {
    if (!line.starts_with("model name")) continue;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) return std::string(trimSpace(line.substr(colon + 1)));
  }
  return "";
}

// What a new stand-in holds: the host's own facts where Windows keeps them.
RegFile hostFacts() {
  RegFile file;
  if (std::string name = osName(); !name.empty())
    host::setValue(host::keyFor(file, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                   "ProductName", regSzType, host::textData(name));
  if (std::string cpu = cpuModel(); !cpu.empty())
    host::setValue(host::keyFor(file, "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"),
                   "ProcessorNameString", regSzType, host::textData(cpu));
  return file;
}

Error writeHive(const std::string& path, const RegFile& file) {
  const std::string temp = path + ".tmp";
  if (auto e = writeFileDurable(temp, host::encodeRegFile(file))) return e;
  return renameReplace(temp, path);
}

// The writers' lock between processes as well: another Vantle (the elevated one just
// after a restart) may rewrite the file at the same moment. Held while the object lives;
// when it cannot be had (a holder that does not let go, a lock file that cannot be
// made), nothing is written.
struct WriterLock {
  std::lock_guard<std::mutex> inProcess{store().writeLock};
  Result<FileLock> file;

  explicit WriterLock(const std::string& path) {
    (void)makePrivateDir(dirName(path));  // a folder that cannot be made fails the lock
    file = lockFileWithin(path + ".lock", writeLockWait);
  }
};

// A missing file is made from the host's facts, and written when the caller holds the
// writers' lock.
RegFile loadOrMake(const std::string& path, const WriterLock& lock) {
  auto raw = readFile(path);
  if (raw.ok()) return parseFile(path, raw.value());
  if (raw.error.code != Errc::notFound) return RegFile{{}, raw.error};
  RegFile file = hostFacts();
  if (lock.file.ok()) (void)writeHive(path, file);  // a read-only data folder still reads the facts
  return file;
}

RegFile load() {
  const std::string path = hivePath();
  if (auto raw = readFile(path); raw.ok()) return parseFile(path, raw.value());
  return loadOrMake(path, WriterLock(path));
}

bool writable(RegRoot root) { return root != RegRoot::localMachine || isElevated(); }

}  // namespace

void RegKeyTraits::close(Value key) { delete reinterpret_cast<OpenKey*>(key); }

Result<RegKey> regOpen(RegRoot root, std::string_view path, RegAccess access) {
  if (access == RegAccess::write && !writable(root)) return fail<RegKey>(regError(5));
  std::string full = regKeyName(root, path);
  if (!host::keyExists(load(), full)) return fail<RegKey>(regError(2));
  return {RegKey(backend::adopt, reinterpret_cast<std::intptr_t>(new OpenKey{std::move(full)})), {}};
}

std::string regString(RegRoot root, std::string_view path, std::string_view name) {
  const RegFile file = load();
  const host::RegFileKey* key = host::findKey(file, regKeyName(root, path));
  const regVal* v = key ? host::findValue(*key, name) : nullptr;
  return !v || v->data.size() > regStringBytes ? "" : regSz(v->data);
}

std::vector<regVal> regValues(RegRoot root, std::string_view path) {
  std::vector<regVal> out;
  const RegFile file = load();
  const host::RegFileKey* key = host::findKey(file, regKeyName(root, path));
  if (!key) return out;
  for (std::size_t i = 0; i < key->values.size() && i < regMaxIndexes; ++i) {
    if (key->values[i].data.size() <= regDataBytes) out.push_back(key->values[i]);
  }
  return out;
}

Error backend::regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                            std::span<const std::uint8_t> data) {
  const std::string full = regKeyName(root, path);
  if (data.empty() || path.empty() || path.find_first_of("\r\n") != std::string_view::npos) return regError(87);
  if (!writable(root)) return regError(5);
  const std::string file = hivePath();
  WriterLock lock(file);
  if (!lock.file.ok()) return lock.file.error;
  RegFile hive = loadOrMake(file, lock);
  if (hive.unwritable) return hive.unwritable;
  host::setValue(host::keyFor(hive, full), name, regBinaryType, {data.begin(), data.end()});
  return writeHive(file, hive);
}

}  // namespace platform
