#pragma once
// Threads for work that may block, such as request handlers.
#include <functional>
#include <memory>

namespace service {

// Runs each task on a thread of its own choosing: a free one, or a new one when none is
// free, so that a task that blocks holds up no other. A thread left without work for a
// while ends.
class Workers {
 public:
  Workers();
  ~Workers();  // threads still busy finish their task and then end
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // False when no thread could take the task (none runs and none can be started).
  bool post(std::function<void()> task);

 private:
  struct Shared;
  static void work(const std::shared_ptr<Shared>& s);
  std::shared_ptr<Shared> shared_;
};

}  // namespace service
