#pragma once
// Where long work tells how far it has come: two counters that others read while it runs,
// and the phase it is in. A job lends its own counters and phase; a test or a scripted
// run, counters of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace files {

struct Progress {
  std::atomic<std::int64_t>& files;
  std::atomic<std::int64_t>& bytes;
  std::function<void(const std::string&)> phase;  // may be empty

  void setPhase(const std::string& text) const {
    if (phase) phase(text);
  }
};

}  // namespace files
