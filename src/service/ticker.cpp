#include "service/ticker.h"

namespace service {

Ticker::Ticker(std::chrono::milliseconds every, std::function<void()> tick)
    : thread_([this, every, tick = std::move(tick)] { run(every, tick); }) {}

void Ticker::stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Ticker::run(std::chrono::milliseconds every, const std::function<void()>& tick) {
  std::unique_lock lock(mu_);
  while (!wake_.wait_for(lock, every, [this] { return stopped_; })) {
    lock.unlock();  // stop() is not kept waiting for the lock while a tick runs
    tick();
    lock.lock();
  }
}

}  // namespace service
