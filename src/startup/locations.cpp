/*
 * Describes where startup entries live and where their on/off state is kept, and converts that
 * state to and from its stored bytes. The listing and the switch both use this table, so they
 * agree on which approval key belongs to an entry. The reader looks only at the lowest bit of the
 * first byte, which the writer clears for on and sets for off.
 */
#include "startup/locations.h"

#include "files/known_folders.h"

namespace startup {
namespace {

constexpr auto hkcu = platform::RegRoot::currentUser;
constexpr auto hklm = platform::RegRoot::localMachine;
constexpr const char* approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t fileTimeOfUnixEpoch = 116'444'736'000'000'000;

}  // namespace

std::vector<startupLoc> startupLocs() {
  const std::string approvedRoot = approved;
  // The first field becomes the front part of item ids, so it must be unique and contain no bar.
  // For folder rows the first root goes unused; the all-users folder still keeps its approval
  // under the local machine root.
  return {
      {"hkcu", "Registry \u00b7 you", hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "", hkcu,
       approvedRoot + "Run", false},
      {"hklm", "Registry \u00b7 all users", hklm, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "", hklm,
       approvedRoot + "Run", true},
      {"hklm32", "Registry \u00b7 all users (32-bit)", hklm,
       "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "", hklm, approvedRoot + "Run32", true},
      {"fold", "Startup folder \u00b7 you", hkcu, "",
       files::envJoin("APPDATA", "Microsoft\\Windows\\Start Menu\\Programs\\Startup"), hkcu,
       approvedRoot + "StartupFolder", false},
      {"foldall", "Startup folder \u00b7 all users", hkcu, "",
       files::envJoin("ProgramData", "Microsoft\\Windows\\Start Menu\\Programs\\StartUp"), hklm,
       approvedRoot + "StartupFolder", true},
  };
}

bool approvedEnabled(const std::vector<std::uint8_t>& data) { return data.empty() || (data[0] & 1) == 0; }

std::vector<std::uint8_t> approvalBytes(bool enabled, std::int64_t unixNs) {
  std::vector<std::uint8_t> bytes(12, 0);
  if (enabled) {
    bytes[0] = 0x02;
    return bytes;
  }
  bytes[0] = 0x03;
  // Nanoseconds become 100-nanosecond units before the epoch shift: one second after 1970,
  // 1,000,000,000 ns, adds 10,000,000 to the constant.
  auto fileTime = static_cast<std::uint64_t>(unixNs / 100 + fileTimeOfUnixEpoch);
  // The lowest byte lands at index 4 and the highest at 11, leaving indexes 1 to 3 zero.
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<std::uint8_t>(fileTime >> (8 * i));
  return bytes;
}

}  // namespace startup
