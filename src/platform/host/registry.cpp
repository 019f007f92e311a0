// The stand-in registry: "registry.reg" in the data folder, in the Registry Editor's
// export format. Readers take the file as it is at that moment; writers rewrite it whole
// through a temporary file, one at a time, so no concurrent change is lost.
#include "platform/registry.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/backend.h"
#include "platform/env.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/host/handle.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view fileHeader = "Windows Registry Editor Version 5.00";

struct StoredKey {
  std::string path;  // with its root's name: "HKEY_CURRENT_USER\Software\..."
  std::vector<regVal> values;
};

struct Hive {
  std::vector<StoredKey> keys;
  Error unwritable;  // why the file may not be rewritten: it was not read whole
};

struct OpenKey {
  std::string path;
};

// The Windows codes the stand-in gives, with Windows' texts.
Error winError(std::uint32_t code) {
  switch (code) {
    case 2: return makeError(Errc::notFound, "The system cannot find the file specified.");
    case 5: return makeError(Errc::denied, "Access is denied.");
    case 87: return makeError(Errc::other, "The parameter is incorrect.");
    default: return makeError(Errc::other, "The configuration registry database is corrupt.");  // 1009
  }
}

const StoredKey* findKey(const Hive& hive, std::string_view path) {
  for (const StoredKey& key : hive.keys)
    if (equalFold(key.path, path)) return &key;
  return nullptr;
}

StoredKey& keyFor(Hive& hive, std::string_view path) {
  for (StoredKey& key : hive.keys)
    if (equalFold(key.path, path)) return key;
  return hive.keys.emplace_back(StoredKey{std::string(path), {}});
}

// A key exists when it is listed or lies above a listed key.
bool keyExists(const Hive& hive, std::string_view path) {
  if (path.find('\\') == std::string_view::npos) return true;  // a root
  const std::string lower = lowerCase(path) + "\\";
  for (const StoredKey& key : hive.keys) {
    const std::string k = lowerCase(key.path) + "\\";
    if (k.starts_with(lower)) return true;
  }
  return false;
}

// An existing value keeps the spelling of its name.
void setValue(StoredKey& key, std::string_view name, std::uint32_t typ, std::vector<std::uint8_t> data) {
  for (regVal& v : key.values) {
    if (equalFold(v.name, name)) {
      v.typ = typ;
      v.data = std::move(data);
      return;
    }
  }
  key.values.push_back({std::string(name), typ, std::move(data)});
}

std::vector<std::uint8_t> textData(std::string_view text) {
  std::vector<std::uint8_t> data = utf8::toUtf16le(text);
  data.insert(data.end(), {0, 0});
  return data;
}

// ---- Reading the file ----

// UTF-8 (with or without its byte-order mark), or UTF-16LE with its mark, as the
// Registry Editor and reg.exe write their exports.
std::string fileText(const std::string& raw) {
  if (raw.starts_with("\xFF\xFE")) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()).subspan(2);
    return utf8::fromUtf16le(bytes);
  }
  if (raw.starts_with("\xEF\xBB\xBF")) return raw.substr(3);
  return raw;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint32_t> parseHex(std::string_view s, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// A quoted text starting at line[pos]; pos ends after the closing quote.
std::optional<std::string> parseQuoted(std::string_view line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (++pos == line.size()) return std::nullopt;
      c = line[pos];
      if (c == 'n') c = '\n';  // Wine's exports write line ends so
      else if (c != '\\' && c != '"') return std::nullopt;
    }
    out.push_back(c);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parseBytes(std::string_view list) {
  std::vector<std::uint8_t> out;
  list = trimSpace(list);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    auto byte = parseHex(trimSpace(list.substr(0, comma)), 2);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) break;
    list = trimSpace(list.substr(comma + 1));
    if (list.empty()) return std::nullopt;
  }
  return out;
}

struct Lines {
  std::vector<std::string_view> lines;
  std::size_t next = 0;
};

Lines splitLines(std::string_view text) {
  Lines out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  return out;
}

// The value on this line (and the lines that continue it); false when malformed.
bool parseValue(std::string_view line, Lines& rest, StoredKey& key) {
  std::size_t pos = 0;
  std::string name;
  if (line.starts_with('@')) {
    pos = 1;
  } else if (auto quoted = parseQuoted(line, pos)) {
    name = std::move(*quoted);
  } else {
    return false;
  }
  line = trimSpace(line.substr(pos));
  if (!line.starts_with('=')) return false;
  std::string_view data = trimSpace(line.substr(1));

  if (data.starts_with('"')) {
    std::size_t at = 0;
    auto text = parseQuoted(data, at);
    if (!text || !trimSpace(data.substr(at)).empty()) return false;
    setValue(key, name, regSzType, textData(*text));
    return true;
  }
  if (data.starts_with("dword:")) {
    auto v = parseHex(data.substr(6), 8);
    if (!v) return false;
    setValue(key, name, regDwordType,
             {static_cast<std::uint8_t>(*v), static_cast<std::uint8_t>(*v >> 8),
              static_cast<std::uint8_t>(*v >> 16), static_cast<std::uint8_t>(*v >> 24)});
    return true;
  }
  if (!data.starts_with("hex")) return false;
  data.remove_prefix(3);
  std::uint32_t typ = regBinaryType;
  if (data.starts_with('(')) {
    std::size_t close = data.find(')');
    auto t = close == std::string_view::npos ? std::nullopt : parseHex(data.substr(1, close - 1), 8);
    if (!t) return false;
    typ = *t;
    data.remove_prefix(close + 1);
  }
  if (!data.starts_with(':')) return false;
  std::string list(data.substr(1));
  // A long list goes on over lines that end in a backslash.
  while (!list.empty() && list.back() == '\\') {
    list.pop_back();
    if (rest.next == rest.lines.size()) return false;
    list += trimSpace(rest.lines[rest.next++]);
  }
  auto bytes = parseBytes(list);
  if (!bytes) return false;
  setValue(key, name, typ, std::move(*bytes));
  return true;
}

// Reads as far as the text is valid; `unwritable` says where it stopped.
Hive parseHive(std::string_view text) {
  Hive hive;
  Lines lines = splitLines(text);
  auto malformed = [&](std::size_t lineNo, std::string_view what) {
    hive.unwritable = winError(1009);
    hive.unwritable.text += " (line " + std::to_string(lineNo) + ": " + std::string(what) + ")";
    return hive;
  };
  bool headerSeen = false;
  StoredKey* key = nullptr;
  while (lines.next < lines.lines.size()) {
    const std::size_t lineNo = lines.next + 1;
    std::string_view line = trimSpace(lines.lines[lines.next++]);
    if (line.empty() || line.starts_with(';')) continue;
    if (!headerSeen) {
      if (line != fileHeader) return malformed(lineNo, "the first line must be \"" + std::string(fileHeader) + "\"");
      headerSeen = true;
    } else if (line.starts_with('[')) {
      if (!line.ends_with(']') || line.size() < 3 || line[1] == '-' || line[1] == '\\')
        return malformed(lineNo, "not a key name in brackets");
      key = &keyFor(hive, line.substr(1, line.size() - 2));
    } else if (!key) {
      return malformed(lineNo, "a value before the first key");
    } else if (!parseValue(line, lines, *key)) {
      return malformed(lineNo, "not a value of the export format");
    }
  }
  return hive;
}

// ---- Writing the file ----

// A line end is written as the reader takes it back, so that no name breaks its line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out += c == '\n' ? "\\n" : std::string(1, c);
  }
  return out + "\"";
}

// The text of string data that the quoted form gives back byte for byte.
std::optional<std::string> plainText(const std::vector<std::uint8_t>& data) {
  std::string text = utf8::fromUtf16le(data);
  if (textData(text) != data || text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return text;
}

std::string valueLine(const regVal& v) {
  std::string line = v.name.empty() ? "@=" : quoted(v.name) + "=";
  char buf[16];
  if (v.typ == regSzType) {
    if (auto text = plainText(v.data)) return line + quoted(*text);
  }
  if (v.typ == regDwordType && v.data.size() == 4) {
    std::snprintf(buf, sizeof buf, "dword:%02x%02x%02x%02x", v.data[3], v.data[2], v.data[1], v.data[0]);
    return line + buf;
  }
  if (v.typ == regBinaryType) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.typ));
    line += buf;
  }
  // Lines wrap before 80 columns, as the Registry Editor wraps them.
  std::size_t column = line.size();
  for (std::size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
    line += buf;
    column += 2;
    if (i + 1 == v.data.size()) break;
    line += ',';
    if (++column >= 77) {
      line += "\\\r\n  ";
      column = 2;
    }
  }
  return line;
}

std::string formatHive(const Hive& hive) {
  std::string out = std::string(fileHeader) + "\r\n\r\n";
  for (const StoredKey& key : hive.keys) {
    out += "[" + key.path + "]\r\n";
    for (const regVal& v : key.values) out += valueLine(v) + "\r\n";
    out += "\r\n";
  }
  return out;
}

// ---- The file in the data folder ----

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

Hive parseFile(const std::string& path, const std::string& raw) {
  Hive hive = parseHive(fileText(raw));
  if (hive.unwritable) reportOnce(path, hive.unwritable);
  return hive;
}

std::string firstLineWith(const std::string& text, std::string_view prefix) {
  for (std::string_view line : splitLines(text).lines)
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
  return "";
}

// PRETTY_NAME of os-release, its shell quoting undone.
std::string osName() {
  auto text = host::readHostFile("/etc/os-release");
  if (!text.ok()) text = host::readHostFile("/usr/lib/os-release");
  const std::string line = firstLineWith(text.value, "PRETTY_NAME=");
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
  for (std::string_view line : splitLines(text.value).lines) {
    if (!line.starts_with("model name")) continue;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) return std::string(trimSpace(line.substr(colon + 1)));
  }
  return "";
}

// What a new stand-in holds: the host's own facts where Windows keeps them.
Hive hostFacts() {
  Hive hive;
  if (std::string name = osName(); !name.empty())
    setValue(keyFor(hive, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), "ProductName",
             regSzType, textData(name));
  if (std::string cpu = cpuModel(); !cpu.empty())
    setValue(keyFor(hive, "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"),
             "ProcessorNameString", regSzType, textData(cpu));
  return hive;
}

Error writeHive(const std::string& path, const Hive& hive) {
  const std::string temp = path + ".tmp";
  if (auto e = writeFileDurable(temp, formatHive(hive))) return e;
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
Hive loadOrMake(const std::string& path, const WriterLock& lock) {
  auto raw = readFile(path);
  if (raw.ok()) return parseFile(path, raw.value);
  if (raw.error.code != Errc::notFound) return Hive{{}, raw.error};
  Hive hive = hostFacts();
  if (lock.file.ok()) (void)writeHive(path, hive);  // a read-only data folder still reads the facts
  return hive;
}

Hive load() {
  const std::string path = hivePath();
  if (auto raw = readFile(path); raw.ok()) return parseFile(path, raw.value);
  return loadOrMake(path, WriterLock(path));
}

bool writable(RegRoot root) { return root != RegRoot::localMachine || isElevated(); }

}  // namespace

void RegKeyTraits::close(Value key) { delete reinterpret_cast<OpenKey*>(key); }

Result<RegKey> regOpen(RegRoot root, std::string_view path, RegAccess access) {
  if (access == RegAccess::write && !writable(root)) return fail<RegKey>(winError(5));
  std::string full = regKeyName(root, path);
  if (!keyExists(load(), full)) return fail<RegKey>(winError(2));
  return {RegKey(backend::adopt, reinterpret_cast<std::intptr_t>(new OpenKey{std::move(full)})), {}};
}

std::string regString(RegRoot root, std::string_view path, std::string_view name) {
  const Hive hive = load();
  const StoredKey* key = findKey(hive, regKeyName(root, path));
  if (!key) return "";
  for (const regVal& v : key->values) {
    if (equalFold(v.name, name)) return v.data.size() > regStringBytes ? "" : regSz(v.data);
  }
  return "";
}

std::vector<regVal> regValues(RegRoot root, std::string_view path) {
  std::vector<regVal> out;
  const Hive hive = load();
  const StoredKey* key = findKey(hive, regKeyName(root, path));
  if (!key) return out;
  for (std::size_t i = 0; i < key->values.size() && i < regMaxIndexes; ++i) {
    if (key->values[i].data.size() <= regDataBytes) out.push_back(key->values[i]);
  }
  return out;
}

Error backend::regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                            std::span<const std::uint8_t> data) {
  const std::string full = regKeyName(root, path);
  if (data.empty() || path.empty() || path.find_first_of("\r\n") != std::string_view::npos) return winError(87);
  if (!writable(root)) return winError(5);
  const std::string file = hivePath();
  WriterLock lock(file);
  if (!lock.file.ok()) return lock.file.error;
  Hive hive = loadOrMake(file, lock);
  if (hive.unwritable) return hive.unwritable;
  setValue(keyFor(hive, full), name, regBinaryType, {data.begin(), data.end()});
  return writeHive(file, hive);
}

}  // namespace platform
