#pragma once
// Facts about the machine for the dashboard, read afresh on every call.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct SysInfo {
  std::string OS;
  std::string CPU;
  std::int64_t Cores = 0;     // logical processors this process may use
  std::string Computer;       // host name
  std::string User;
  std::uint64_t MemTotal = 0;  // physical memory, bytes
  std::uint64_t MemFree = 0;   // available physical memory, bytes
  std::uint32_t MemLoad = 0;   // percent in use, as Windows counts it
  std::int64_t UptimeSec = 0;
};

// Never fails: a fact that cannot be read stays empty or 0. The edition and the
// processor come from the registry; the rest from the backend.
// Windows: GlobalMemoryStatusEx, GetTickCount64, the process's affinity mask, the DNS
// host name, USERNAME.
// Host: /proc/meminfo (the load is the share in use, rounded down), the time since
// boot, the host name, the affinity mask, USERNAME or else the account's name.
SysInfo sysInfo();

// The logical processors this process may run on now (its affinity mask), for sizing
// pools of threads.
unsigned usableCpus();

// The edition as shown: the product name, "Windows 10" renamed "Windows 11" from build
// 22000 on, then the display version, trimmed.
std::string osName(std::string_view product, std::string_view build, std::string_view display);

namespace backend {
void machineFacts(SysInfo& info);  // everything but OS and CPU
}

}  // namespace platform
