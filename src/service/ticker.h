#pragma once
// Work repeated at a steady pace beside the work it reports on.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace service {

// Calls `tick` every `every` on a thread of its own, from one period after it is made
// until it is stopped or destroyed.
class Ticker {
 public:
  Ticker(std::chrono::milliseconds every, std::function<void()> tick);
  ~Ticker() { stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Waits for a tick under way to end; none follows.
  void stop();

 private:
  void run(std::chrono::milliseconds every, const std::function<void()>& tick);

  std::mutex mu_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace service
