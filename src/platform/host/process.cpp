#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {  // glibc 2.36 declares these without C++ linkage guards
#include <sys/pidfd.h>
}

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/backend.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/search_path.h"
#include "platform/path.h"

extern char** environ;

namespace platform {
namespace {

// The handle is a pidfd: unlike the bare id, it can never name a reused process id,
// so terminate() from another thread is safe even after wait() has reaped the child.
int waitFor(int pidfd, std::int64_t id, siginfo_t& info) {
  int r;
  do {
    r = pidfd >= 0 ? waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED)
                   : waitid(P_PID, static_cast<id_t>(id), &info, WEXITED);
  } while (r != 0 && errno == EINTR);
  return r;
}

// Reaps a child nobody waits for any more, so it does not stay a zombie. Only through
// a pidfd: once wait() has reaped it, the bare id may already belong to another child.
void reapInBackground(int pidfd) {
  if (pidfd < 0) return;
  try {
    std::thread([pidfd] {
      siginfo_t info;
      waitFor(pidfd, 0, info);
      close(pidfd);
    }).detach();
  } catch (const std::system_error&) {
    close(pidfd);
  }
}

Result<std::string> hostProgram(const std::string& program) {
  if (isAbsPath(program)) return host::hostPath(program);
  bool bare = !program.empty() && volumeName(program).empty() &&
              program.find_first_of("\\/") == std::string::npos;
  std::string found = bare ? host::findOnPath(program) : "";
  if (found.empty()) return fail<std::string>(host::errnoError(ENOENT));
  return {found, {}};
}

}  // namespace

void ProcessTraits::close(Value handle) { reapInBackground(static_cast<int>(handle)); }

int Process::wait() const {
  siginfo_t info{};
  if (waitFor(static_cast<int>(handle_.get()), id_, info) != 0) return -1;
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

void Process::terminate() const {
  if (handle_.valid()) pidfd_send_signal(static_cast<int>(handle_.get()), SIGTERM, nullptr, 0);
  else if (valid()) kill(static_cast<pid_t>(id_), SIGTERM);  // kill(0) would signal our own group
}

Result<Process> backend::startProcess(const std::string& program, const std::vector<std::string>& args) {
  auto file = hostProgram(program);
  if (!file.ok()) return fail<Process>(file.error);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(file.value().data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child gets no descriptor beyond the standard three (not the listening socket),
  // default signal dispositions and an empty signal mask.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = posix_spawn(&pid, file.value().c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail<Process>(host::errnoError(err));
  return {Process(ScopedHandle<ProcessTraits>(backend::adopt, pidfd_open(pid, 0)), pid), {}};
}

}  // namespace platform
