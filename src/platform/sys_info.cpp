/*
 * Gathers the machine's facts: the backend fills in its share first, then the system's name and
 * the processor's are read from the registry. A registry value that cannot be read arrives as ""
 * and passes through the trimming, so no step here reports a failure.
 */
#include "platform/sys_info.h"

#include <charconv>

#include "platform/registry.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view versionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view cpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// A decimal integer, or 0 for anything else.
std::int64_t buildNumber(std::string_view text) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Parsing must reach the end of the text: "22631" gives 22631, while "22631a" and "" give 0,
  // which leaves the product name unchanged.
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

}  // namespace

std::string osName(std::string_view product, std::string_view build, std::string_view display) {
  std::string name(product);
  // Windows 11 still calls itself Windows 10 in ProductName.
  if (buildNumber(build) > 21999) {
    if (std::size_t at = name.find("Windows 10"); at != std::string::npos) name.replace(at, 10, "Windows 11");
  }
  if (!display.empty()) {
    name += ' ';
    name += display;
  }
  // With an empty product the name starts with the space added above, so trimming comes last.
  return std::string(trimSpace(name));
}

SysInfo sysInfo() {
  SysInfo info;
  backend::machineFacts(info);
  const auto root = RegRoot::localMachine;
  info.OS = osName(regString(root, versionKey, "ProductName"), regString(root, versionKey, "CurrentBuild"),
                   regString(root, versionKey, "DisplayVersion"));
  info.CPU = std::string(trimSpace(regString(root, cpuKey, "ProcessorNameString")));
  return info;
}

}  // namespace platform
