#pragma once
// The Registry Editor's export format, which the stand-in registry is kept in: a file's
// bytes to keys and values and back. Nothing here touches a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace platform::host {

struct RegFileKey {
  std::string path;  // with its root's name: "HKEY_CURRENT_USER\Software\..."
  std::vector<regVal> values;
};

struct RegFile {
  std::vector<RegFileKey> keys;  // in the order of the file
  Error unwritable;              // why it may not be written back: it was not read whole
};

// A failure with the Windows code and Windows' text, as the stand-in gives them: 2 (no
// such key), 5 (access denied), 87 (a bad parameter), else 1009 (a corrupt registry).
Error regError(std::uint32_t code);

// Reads the keys and values of a file: UTF-8 with or without its byte-order mark, or
// UTF-16LE with its mark, as the Registry Editor and reg.exe export them. A file that is
// not valid is read up to the fault; `unwritable` then gives code 1009 with the line and
// what is wrong there.
RegFile decodeRegFile(std::string_view bytes);

// The file's text: UTF-8, Windows line ends, each value in the form that reads back to its
// bytes exactly.
std::string encodeRegFile(const RegFile& file);

// Key paths and value names match without regard to case.
const RegFileKey* findKey(const RegFile& file, std::string_view path);
// The key, added at the end when missing.
RegFileKey& keyFor(RegFile& file, std::string_view path);
// Whether the key is listed or lies above a listed key; a root always exists.
bool keyExists(const RegFile& file, std::string_view path);
const regVal* findValue(const RegFileKey& key, std::string_view name);
// Changes the value (which keeps the spelling of its name) or adds it.
void setValue(RegFileKey& key, std::string_view name, std::uint32_t typ, std::vector<std::uint8_t> data);

// REG_SZ data of a text: UTF-16LE with its terminating NUL.
std::vector<std::uint8_t> textData(std::string_view text);
// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> textLines(std::string_view text);

}  // namespace platform::host
