/*
 * Gathers processor count, user, computer name, memory and uptime into a SysInfo. When the host
 * name, /proc/meminfo or the boot clock cannot be read, the fields drawn from it keep what the
 * caller passed in.
 */
#include "platform/sys_info.h"

#include <pwd.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <charconv>

#include "platform/env.h"
#include "platform/host/handle.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string accountName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  // pw_name points into buf, so it must be copied into the result before buf goes out of scope.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return pw.pw_name;
  return "";
}

// A "Name:   123 kB" line of /proc/meminfo, in bytes.
std::uint64_t meminfoBytes(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    // The name must start a line and be followed by a colon, so a longer field name containing it
    // is passed over.
    if ((at == 0 || text[at - 1] == '\n') && text.substr(at + name.size()).starts_with(':')) break;
    at += name.size();
  }
  if (at == std::string_view::npos) return 0;
  std::string_view rest = trimSpace(text.substr(at + name.size() + 1, 32));
  std::uint64_t kb = 0;
  // from_chars accepts no leading spaces, hence the trim, and stops at the first non-digit: "2048
  // kB" gives 2048, returned as 2097152 bytes.
  std::from_chars(rest.data(), rest.data() + rest.size(), kb);
  return kb * 1024;
}

}  // namespace

unsigned usableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
}

void backend::machineFacts(SysInfo& info) {
  static const std::int64_t cores = usableCpus();  // counted once, as the process starts
  info.Cores = cores;
  info.User = getEnv("USERNAME");
  if (info.User.empty()) info.User = accountName();
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0) info.Computer = name;
  if (auto text = host::readHostFile("/proc/meminfo"); text.ok()) {
    info.MemTotal = meminfoBytes(text.value(), "MemTotal");
    info.MemFree = meminfoBytes(text.value(), "MemAvailable");
    // Prevents a division by zero and a used amount below zero; 8000 total with 2000 free gives
    // 6000 * 100 / 8000 = 75.
    if (info.MemTotal > 0 && info.MemFree <= info.MemTotal)
      info.MemLoad = static_cast<std::uint32_t>((info.MemTotal - info.MemFree) * 100 / info.MemTotal);
  }
  struct timespec boot;
  if (clock_gettime(CLOCK_BOOTTIME, &boot) == 0) info.UptimeSec = boot.tv_sec;
}

}  // namespace platform
