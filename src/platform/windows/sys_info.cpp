/*
 * Collects facts about the machine into a SysInfo. A host name that cannot be read becomes "", and
 * the memory fields keep their earlier values if that query fails.
 */
#include "platform/sys_info.h"

#include <windows.h>

#include <bit>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

std::string hostName() {
  wchar_t buf[256];
  // Goes in as the capacity and comes back as the length without the NUL.
  DWORD n = 256;
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) return "";
  return win::toUtf8(std::wstring_view(buf, n));
}

}  // namespace

unsigned usableCpus() {
  DWORD_PTR process = 0, system = 0;
  // Counts the processors this process may run on: a mask of 0x0F gives 4. A failed call or an
  // empty mask falls back on the system's count.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<std::uint64_t>(process));
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  return si.dwNumberOfProcessors;
}

void backend::machineFacts(SysInfo& info) {
  static const std::int64_t cores = usableCpus();  // counted once, as the process starts
  info.Cores = cores;
  info.User = getEnv("USERNAME");
  info.Computer = hostName();
  MEMORYSTATUSEX mem{};
  mem.dwLength = sizeof mem;
  if (GlobalMemoryStatusEx(&mem)) {
    info.MemTotal = mem.ullTotalPhys;
    info.MemFree = mem.ullAvailPhys;
    info.MemLoad = mem.dwMemoryLoad;
  }
  info.UptimeSec = static_cast<std::int64_t>(GetTickCount64() / 1000);
}

}  // namespace platform
