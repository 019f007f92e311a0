#pragma once
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Lets a fixed number of threads meet. std::barrier and std::latch wait on atomics, and the
// cross build's library can miss the wake-up there: a thread then waits for good.
class Barrier {
 public:
  explicit Barrier(int size) : size_(size) {}
  void arrive_and_wait() {
    std::unique_lock lock(mu_);
    int generation = generation_;
    if (++count_ == size_) {
      count_ = 0;
      ++generation_;
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return generation != generation_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int size_, count_ = 0, generation_ = 0;
};

}  // namespace testsupport
