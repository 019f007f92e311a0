#pragma once
// The Windows registry, always in its 64-bit view. Every call opens and closes its own
// key. Host: a stand-in kept in the data folder as "registry.reg", a text file in the
// Registry Editor's export format (see README.md); HKEY_LOCAL_MACHINE is writable only
// when elevated.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {

enum class RegRoot : std::uint32_t { currentUser = 0x80000001, localMachine = 0x80000002 };
enum class RegAccess : std::uint32_t { read = 0x20019, write = 0x20006 };  // KEY_READ, KEY_WRITE

// Value types.
inline constexpr std::uint32_t regSzType = 1, regExpandSzType = 2, regBinaryType = 3, regDwordType = 4,
                               regMultiSzType = 7;

// The bounds of one read: a value's text, a listed value's name and data, the indexes
// of a listing.
inline constexpr std::size_t regStringBytes = 4096, regNameUnits = 16384, regDataBytes = 65536,
                             regMaxIndexes = 4096;

// One value as listed: its name ("" for the default value), type and data exactly as
// stored (texts as UTF-16LE with the terminating NUL the writer stored).
struct regVal {
  std::string name;
  std::uint32_t typ = 0;
  std::vector<std::uint8_t> data;
};

// An open key; closed when the object goes.
struct RegKeyTraits {
  using Value = std::intptr_t;
  static constexpr Value invalid() { return 0; }
  static void close(Value key);
};
using RegKey = ScopedHandle<RegKeyTraits>;

// The key's full name as the Registry Editor shows it: "HKEY_CURRENT_USER\Software\...".
std::string regKeyName(RegRoot root, std::string_view path);

// Failures carry the system's text for the Windows error code; Errc::denied is exactly
// ERROR_ACCESS_DENIED (5), Errc::notFound a missing key.
Result<RegKey> regOpen(RegRoot root, std::string_view path, RegAccess access);

// The text of registry string data, whatever its type: the UTF-16LE units up to the
// first NUL; fewer than 2 bytes give "".
std::string regSz(std::span<const std::uint8_t> bytes);

// The value's text (regSz of its data); "" when the key or the value is missing, cannot
// be read or holds more than regStringBytes.
std::string regString(RegRoot root, std::string_view path, std::string_view name);

// The key's values in index order; empty when the key cannot be opened. A value whose
// data is longer than regDataBytes is left out; at most regMaxIndexes are looked at.
std::vector<regVal> regValues(RegRoot root, std::string_view path);

// Stores data (at least one byte) as a REG_BINARY value, creating the key path and the
// value when missing.
Error regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                   std::span<const std::uint8_t> data);

}  // namespace platform
