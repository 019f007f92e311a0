#include "platform/fault.h"

#include <atomic>
#include <mutex>

namespace platform::fault {
namespace {

std::mutex mu;
std::atomic<bool> active{false};  // keeps the hot path free of the lock

// Made on first use: a test program may set it from a static initialiser.
Hook& hook() {
  static Hook h;
  return h;
}

}  // namespace

void setHook(Hook h) {
  std::lock_guard lock(mu);
  hook() = std::move(h);
  active = static_cast<bool>(hook());
}

Error check(Op op, std::string_view pathOrName) {
  if (!active.load(std::memory_order_relaxed)) return {};
  std::lock_guard lock(mu);
  return hook() ? hook()(op, pathOrName) : Error{};
}

}  // namespace platform::fault
