/*
 * Hands each posted task to a waiting thread or starts a detached one for it. The threads and the
 * owner share one state block through a shared_ptr, so it outlives the owner while a thread still
 * uses it. The queue, the counts and the stop flag are read and changed under its mutex, which is
 * released while a task runs.
 */
#include "service/workers.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace service {

namespace {
constexpr auto idleLifetime = std::chrono::seconds(10);
}

struct Workers::Shared {
  std::mutex mu;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  int threads = 0;
  int free = 0;
  bool stopping = false;
};

void Workers::work(const std::shared_ptr<Shared>& s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    ++s->free;
    const bool woken = s->wake.wait_for(lock, idleLifetime, [&] { return !s->tasks.empty() || s->stopping; });
    --s->free;
    // A timeout ends the thread; so does a stop, but only once the queue is empty.
    if (!woken || s->tasks.empty()) break;
    std::function<void()> task = std::move(s->tasks.front());
    s->tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the task held goes before the lock is taken again
    lock.lock();
  }
  --s->threads;
}

Workers::Workers() : shared_(std::make_shared<Shared>()) {}

Workers::~Workers() {
  std::lock_guard lock(shared_->mu);
  shared_->stopping = true;
  shared_->wake.notify_all();
}

bool Workers::post(std::function<void()> task) {
  std::lock_guard lock(shared_->mu);
  shared_->tasks.push_back(std::move(task));
  // With 2 free and 2 tasks now queued, 2 > 1 wakes one; a third task gives 2 > 2, so a thread is
  // started.
  if (shared_->free > static_cast<int>(shared_->tasks.size()) - 1) {
    shared_->wake.notify_one();
    return true;
  }
  try {
    std::thread([s = shared_] { work(s); }).detach();
    ++shared_->threads;
  } catch (const std::system_error&) {
    // Out of threads: a busy one takes the task when it is done, if there is one.
    if (shared_->threads == 0) {
      shared_->tasks.pop_back();
      return false;
    }
  }
  return true;
}

}  // namespace service
