#include "platform/fault.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::fault {
namespace {

std::mutex mu;
std::atomic<bool> active{false};  // keeps the hot path free of the lock

// Made on first use: a test program may set it from a static initialiser. Shared, so
// that a hook which blocks (to hold a run in the middle) blocks only its own caller.
std::shared_ptr<const Hook>& hook() {
  static std::shared_ptr<const Hook> h;
  return h;
}

}  // namespace

void setHook(Hook h) {
  std::lock_guard lock(mu);
  active = static_cast<bool>(h);
  hook() = active ? std::make_shared<const Hook>(std::move(h)) : nullptr;
}

Error check(Op op, std::string_view pathOrName) {
  if (!active.load(std::memory_order_relaxed)) return {};
  std::shared_ptr<const Hook> h;
  {
    std::lock_guard lock(mu);
    h = hook();
  }
  return h ? (*h)(op, pathOrName) : Error{};
}

}  // namespace platform::fault
