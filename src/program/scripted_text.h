#pragma once
// What the scripted runs print: sizes and counts as the interface writes them, columns,
// and the line of progress on a terminal.
#include <algorithm>
#include <array>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/progress.h"
#include "service/ticker.h"

namespace program {

// Exit statuses of a scripted run besides 0.
constexpr int statusIncomplete = 1;
constexpr int statusBadInput = 2;
constexpr int statusBusy = 3;

// In characters, so that names such as "Chrome · cache" line up.
std::size_t width(std::string_view s);
std::string padded(std::string s, std::size_t to, bool left = false);
std::string grouped(std::int64_t n);  // 1,234,567
std::string filesText(std::int64_t n);
std::string sizeText(std::int64_t bytes);
std::string joined(const std::vector<std::string>& parts, std::string_view between);

// Why the folder at `path` cannot be looked into, naming it: "D:\nope: no such folder".
std::string folderProblem(const std::string& path);
// For -analyse and -duplicates: 0 when `path` is a full path on a local drive, else
// statusBadInput, having said why.
int checkFolderArgument(std::string_view flag, const std::string& path);

// Lines of columns, each column but the last as wide as its widest entry.
template <std::size_t N>
std::string table(const std::vector<std::array<std::string, N>>& rows, const std::array<bool, N>& rightAligned) {
  std::array<std::size_t, N> widths{};
  for (const auto& row : rows)
    for (std::size_t i = 0; i < N; ++i) widths[i] = std::max(widths[i], width(row[i]));
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < N; ++i) {
      bool last = i + 1 == N;
      line += last && !rightAligned[i] ? row[i] : padded(row[i], widths[i], rightAligned[i]);
      if (!last) line += "  ";
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// The progress of a run as one line on standard error, rewritten while the run goes,
// when that is a terminal. The line is cleared when this ends.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // What the run reports to; valid while this lives.
  files::Progress sink();

 private:
  void show();

  std::atomic<std::int64_t> files_{0};
  std::atomic<std::int64_t> bytes_{0};
  std::mutex mu_;
  std::string phase_;      // guarded by mu_
  std::size_t shown_ = 0;  // the ticker's own until it has stopped
  std::optional<service::Ticker> ticker_;
};

}  // namespace program
