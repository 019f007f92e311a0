#pragma once
// A progress sink of a test's own: the counters and every phase reported, in order.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "files/progress.h"

namespace testsupport {

class Counters {
 public:
  files::Progress sink() {
    return {files, bytes, [this](const std::string& phase) {
              std::lock_guard lock(mu_);
              phases_.push_back(phase);
            }};
  }
  std::vector<std::string> phases() {
    std::lock_guard lock(mu_);
    return phases_;
  }
  std::string lastPhase() {
    std::lock_guard lock(mu_);
    return phases_.empty() ? "" : phases_.back();
  }

  std::atomic<std::int64_t> files{0};
  std::atomic<std::int64_t> bytes{0};

 private:
  std::mutex mu_;
  std::vector<std::string> phases_;
};

}  // namespace testsupport
