#include "platform/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/backend.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"

namespace platform {
namespace {

struct DirStreamTraits {
  using Value = DIR*;
  static constexpr Value invalid() { return nullptr; }
  static void close(Value dir) { closedir(dir); }
};

std::int64_t number(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The file name of the program the process runs; "" when it may not be read (another
// user's process, a kernel thread).
std::string programName(const std::string& folder) {
  char buf[4096];
  ssize_t n = readlink((folder + "/exe").c_str(), buf, sizeof buf);
  if (n <= 0) return {};
  std::string_view path(buf, static_cast<size_t>(n));
  constexpr std::string_view deleted = " (deleted)";  // replaced since it started
  if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
  return std::string(path.substr(path.rfind('/') + 1));
}

// One process from its /proc folder: "pid (name) state ppid ...", where the name may
// hold spaces and parentheses of its own.
bool readProcess(const std::string& folder, RunningProcess& out) {
  auto stat = host::readHostFile(folder + "/stat");
  if (!stat.ok()) return false;  // ended meanwhile
  const std::string& line = stat.value();
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const size_t parentAt = line.find(' ', close + 2);
  if (parentAt == std::string::npos) return false;
  const size_t parentEnd = line.find(' ', parentAt + 1);
  out.parent = number(std::string_view(line).substr(parentAt + 1, parentEnd - parentAt - 1));
  out.image = programName(folder);
  if (out.image.empty()) out.image = line.substr(open + 1, close - open - 1);
  out.image += ".exe";
  return true;
}

}  // namespace

Result<std::vector<RunningProcess>> backend::runningProcesses() {
  using Out = std::vector<RunningProcess>;
  ScopedHandle<DirStreamTraits> proc(backend::adopt, opendir("/proc"));
  if (!proc.valid()) return fail<Out>(host::lastError());
  Out out;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(proc.get());
    if (!entry) break;
    RunningProcess process;
    process.id = number(entry->d_name);
    if (process.id > 0 && readProcess(std::string("/proc/") + entry->d_name, process)) out.push_back(std::move(process));
  }
  if (errno != 0) return fail<Out>(host::lastError());
  return {std::move(out), {}};
}

}  // namespace platform
