/*
 * Answers process-level needs with Linux calls: descriptor limits, privilege, random bytes,
 * standard streams, exit and the program's own path. randomBytes and executablePath repeat their
 * system call until the whole result is there.
 */
#include "platform/system.h"

#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/fault.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"

namespace platform {

void setErrorMode() {}

void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // An unlimited hard limit can still be refused (above fs.nr_open): then the old one stays.
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t descriptorLimit() {
  rlimit limit{};
  // SIZE_MAX covers both an unlimited setting and a limit that cannot be read.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(limit.rlim_cur);
}

bool isElevated() {
  // An injected fault settles the answer by itself: code denied means not elevated, another code
  // means elevated.
  if (auto faked = fault::check(fault::Op::elevated, "")) return faked.code != Errc::denied;
  return geteuid() == 0;
}

Error randomBytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::lastError();
    }
    // getrandom may fill just part of the request, so the loop goes on with the rest.
    out = out.subspan(static_cast<size_t>(n));
  }
  return {};
}

void msgBox(const std::string& title, const std::string& text) { writeStderr(title + ": " + text + "\n"); }

void writeStdout(std::string_view text) { (void)host::writeAll(1, text); }  // nowhere to report to

void writeStderr(std::string_view text) { (void)host::writeAll(2, text); }  // nowhere to report to

void attachConsole() {}

bool stderrIsConsole() { return isatty(2) == 1; }

void exitProcess(int status) {
  // _exit runs no exit handlers or static destructors and flushes no stdio buffers, so they are
  // flushed first.
  std::fflush(nullptr);
  _exit(status);
}

std::int64_t processId() { return getpid(); }

Result<std::string> executablePath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail<std::string>(host::lastError());
    // readlink cuts a long path without an error, so a result that fills the buffer may be
    // incomplete: 256 bytes into 256 leads to another try with 512.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  auto windows = host::windowsPath(buf);
  if (!windows) return fail<std::string>(makeError(Errc::notFound, "The program is not on a mapped drive"));
  return {*windows, {}};
}

}  // namespace platform
