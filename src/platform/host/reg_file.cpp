/*
 * Converts registry export text to a list of keys with their values and back. Decoding brings the
 * bytes to UTF-8, splits them into lines and feeds each key and value through keyFor and setValue,
 * so repeated ones merge without regard to case. Encoding walks the same list in order and picks a
 * written form for each value. The two directions depend on each other: whatever valueLine and
 * quoted write, parseValue and parseQuoted must accept. encodeRegFile does not look at
 * `unwritable`, so its caller has to.
 */
#include "platform/host/reg_file.h"

#include <cstdio>
#include <optional>
#include <span>

#include "platform/text.h"
#include "platform/utf8.h"

namespace platform::host {

Error regError(std::uint32_t code) {
  switch (code) {
    case 2: return makeError(Errc::notFound, "The system cannot find the file specified.");
    case 5: return makeError(Errc::denied, "Access is denied.");
    case 87: return makeError(Errc::other, "The parameter is incorrect.");
    default: return makeError(Errc::other, "The configuration registry database is corrupt.");  // 1009
  }
}

const RegFileKey* findKey(const RegFile& file, std::string_view path) {
  for (const RegFileKey& key : file.keys)
    if (equalFold(key.path, path)) return &key;
  return nullptr;
}

// Adding a key may move the vector's storage, so pointers and references from earlier findKey or
// keyFor calls must not be kept across it.
RegFileKey& keyFor(RegFile& file, std::string_view path) {
  for (RegFileKey& key : file.keys)
    if (equalFold(key.path, path)) return key;
  return file.keys.emplace_back(RegFileKey{std::string(path), {}});
}

bool keyExists(const RegFile& file, std::string_view path) {
  if (path.find('\\') == std::string_view::npos) return true;  // a root
  // The backslash added to both sides makes a match end at a whole path part: "root\soft" does not
  // match "root\software", but does match "root\soft\x".
  const std::string lower = lowerCase(path) + "\\";
  for (const RegFileKey& key : file.keys) {
    const std::string k = lowerCase(key.path) + "\\";
    if (k.starts_with(lower)) return true;
  }
  return false;
}

const regVal* findValue(const RegFileKey& key, std::string_view name) {
  for (const regVal& v : key.values)
    if (equalFold(v.name, name)) return &v;
  return nullptr;
}

void setValue(RegFileKey& key, std::string_view name, std::uint32_t typ, std::vector<std::uint8_t> data) {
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

// The lines are views into text, which must outlive them. A final line end adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  return lines;
}

namespace {

constexpr std::string_view fileHeader = "Windows Registry Editor Version 5.00";

// ---- Reading ----

// UTF-8 (with or without its byte-order mark), or UTF-16LE with its mark, as the
// Registry Editor and reg.exe write their exports.
std::string fileText(std::string_view raw) {
  if (raw.starts_with("\xFF\xFE")) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()).subspan(2);
    return utf8::fromUtf16le(bytes);
  }
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  return std::string(raw);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Callers pass at most 8 digits, which keeps the sum within 32 bits. An empty text is a failure,
// not zero.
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
      // A backslash needs a character after it on the same line; quoted text never continues on
      // the next one.
      if (++pos == line.size()) return std::nullopt;
      c = line[pos];
      if (c == 'n') c = '\n';  // Wine's exports write line ends so
      else if (c != '\\' && c != '"') return std::nullopt;
    }
    out.push_back(c);
  }
  return std::nullopt;
}

// An empty list is valid and gives no bytes, which is how empty data reads back.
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
    // A comma promises another byte, so "01," is malformed.
    if (list.empty()) return std::nullopt;
  }
  return out;
}

// The cursor is shared: parseValue moves `next` past continuation lines, so parseText does not
// take them for new values.
struct Lines {
  std::vector<std::string_view> lines;
  std::size_t next = 0;
};

// The value on this line (and the lines that continue it); false when malformed.
bool parseValue(std::string_view line, Lines& rest, RegFileKey& key) {
  std::size_t pos = 0;
  std::string name;
  // "@" leaves the name empty, so it names the same value as a quoted empty name.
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
    // Stored lowest byte first: dword:00000102 becomes 02 01 00 00.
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
    // The type is hexadecimal too: hex(b) is type 11. From "(7):" this takes "7" and leaves ":"
    // for the check below.
    auto t = close == std::string_view::npos ? std::nullopt : parseHex(data.substr(1, close - 1), 8);
    if (!t) return false;
    typ = *t;
    data.remove_prefix(close + 1);
  }
  if (!data.starts_with(':')) return false;
  std::string list(data.substr(1));
  // A long list goes on over lines that end in a backslash.
  while (!list.empty() && list.back() == '\\') {
    // "01,02,\" followed by "  03" joins to "01,02,03"; a backslash on the last line of the text
    // has nothing to join and is malformed.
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
RegFile parseText(std::string_view text) {
  RegFile file;
  Lines lines{textLines(text)};
  // Returns a copy of the file with the keys and values read before the fault.
  auto malformed = [&](std::size_t lineNo, std::string_view what) {
    file.unwritable = regError(1009);
    file.unwritable.text += " (line " + std::to_string(lineNo) + ": " + std::string(what) + ")";
    return file;
  };
  bool headerSeen = false;
  RegFileKey* key = nullptr;
  while (lines.next < lines.lines.size()) {
    // Counted from 1 and taken before any continuation is read, so a fault in a long list is
    // reported at its first line.
    const std::size_t lineNo = lines.next + 1;
    std::string_view line = trimSpace(lines.lines[lines.next++]);
    if (line.empty() || line.starts_with(';')) continue;
    if (!headerSeen) {
      if (line != fileHeader) return malformed(lineNo, "the first line must be \"" + std::string(fileHeader) + "\"");
      headerSeen = true;
    } else if (line.starts_with('[')) {
      // Refuses an empty name, the "[-key]" form and a name that starts with a backslash.
      if (!line.ends_with(']') || line.size() < 3 || line[1] == '-' || line[1] == '\\')
        return malformed(lineNo, "not a key name in brackets");
      // A repeated section goes on filling the key it first named. The pointer stays good because
      // only this call adds keys, and it sets the pointer anew.
      key = &keyFor(file, line.substr(1, line.size() - 2));
    } else if (!key) {
      return malformed(lineNo, "a value before the first key");
    } else if (!parseValue(line, lines, *key)) {
      return malformed(lineNo, "not a value of the export format");
    }
  }
  // A text of nothing but blank lines and comments also ends here, with no keys and no fault.
  return file;
}

// ---- Writing ----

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
  // Encoding the text again shows whether anything was lost. Empty data, for one, differs from
  // textData's two zero bytes, so it is written as hex.
  if (textData(text) != data || text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return text;
}

std::string valueLine(const regVal& v) {
  std::string line = v.name.empty() ? "@=" : quoted(v.name) + "=";
  // The longest texts put here, "dword:" with 8 digits and "hex(ffffffff):", take 14 characters
  // and the NUL.
  char buf[16];
  if (v.typ == regSzType) {
    if (auto text = plainText(v.data)) return line + quoted(*text);
  }
  // A dword of any other length falls through to the hex form, which keeps its type and exact
  // bytes.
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
    // No comma follows the last byte, since parseBytes would refuse it.
    if (i + 1 == v.data.size()) break;
    line += ',';
    // A continuation line starts at column 2 and grows by 3 a byte, so it breaks after 25 bytes,
    // at 77.
    if (++column >= 77) {
      line += "\\\r\n  ";
      column = 2;
    }
  }
  return line;
}

}  // namespace

// The decoded text lives until parseText returns; paths, names and data are copied out of it, so
// no view outlasts it.
RegFile decodeRegFile(std::string_view bytes) { return parseText(fileText(bytes)); }

std::string encodeRegFile(const RegFile& file) {
  std::string out = std::string(fileHeader) + "\r\n\r\n";
  for (const RegFileKey& key : file.keys) {
    out += "[" + key.path + "]\r\n";
    for (const regVal& v : key.values) out += valueLine(v) + "\r\n";
    out += "\r\n";
  }
  return out;
}

}  // namespace platform::host
