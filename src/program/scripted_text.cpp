/*
 * Lays out text for the scripted runs: columns, numbers, sizes, the progress line and messages
 * about folders. A run reports through the sink while a ticker calls show to draw the line; the
 * phase text, which both sides touch, is guarded by a mutex. The sink points back into its
 * ProgressLine, which therefore has to outlive the run.
 */
#include "program/scripted_text.h"

#include <chrono>
#include <cstdio>
#include <iterator>

#include "disk/disk.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"

namespace program {

std::size_t width(std::string_view s) {
  // UTF-8 continuation bytes, 10xxxxxx in binary, are left out, so "é" counts as one though it
  // takes two bytes.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(std::string s, std::size_t to, bool left) {
  std::size_t w = width(s);
  // Text that is too long is returned whole, not cut.
  if (w >= to) return s;
  s.insert(left ? 0 : s.size(), to - w, ' ');
  return s;
}

std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t left = digits.size() - i;
    // The test for '-' keeps a comma from following the sign: "-123456" becomes "-123,456".
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string filesText(std::int64_t n) { return grouped(n) + (n == 1 ? " file" : " files"); }

std::string sizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Stops at PB however large the value. 1536 bytes give 1.5 and print as "1.50 KB"; 1048576 is
  // divided once more and prints as "1.00 MB".
  for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
  // As the interface writes sizes: fewer decimals as the number grows.
  int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, units[unit]);
  return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) {
    // Asks whether the result is empty, not whether this is the first part, so empty parts at the
    // start add no separator.
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

ProgressLine::ProgressLine() {
  // Without a console there is no ticker, so redirected output gets no carriage returns.
  if (platform::stderrIsConsole()) ticker_.emplace(std::chrono::milliseconds(250), [this] { show(); });
}

ProgressLine::~ProgressLine() {
  // Has to come first, as show changes shown_ without holding the lock.
  ticker_.reset();
  if (shown_ == 0) return;
  // A carriage return, blanks over the widest line drawn, and another return to leave the cursor
  // at the start.
  std::string blank(shown_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  platform::writeStderr(blank);
}

files::Progress ProgressLine::sink() {
  return {files_, bytes_, [this](const std::string& text) {
            std::lock_guard lock(mu_);
            phase_ = text;
          }};
}

void ProgressLine::show() {
  std::string phase;
  {
    std::lock_guard lock(mu_);
    phase = phase_;
  }
  // A folder being walked can be long; its end says most, and one line must stay one.
  if (phase.size() > 50) {
    // Keeps the last 49 bytes at most: for 80 bytes the cut starts at 31, then moves past any
    // continuation bytes.
    std::size_t cut = phase.size() - 49;
    while (cut < phase.size() && (phase[cut] & 0xC0) == 0x80) ++cut;  // not inside a character
    phase = "…" + phase.substr(cut);
  }
  std::string line = phase + ": " + filesText(files_.load()) + ", " + sizeText(bytes_.load());
  std::size_t w = width(line);
  // Padded to the widest line so far, so that a shorter one leaves no remains behind. The extra 1
  // is for the carriage return, which width counts too.
  platform::writeStderr(padded(line.insert(0, 1, '\r'), shown_ + 1));
  shown_ = std::max(shown_, w);
}

std::string folderProblem(const std::string& path) {
  auto info = platform::statPath(path, platform::Follow::yes);
  std::string reason = info.error.text;
  // Callers come here after a failed read, so a folder that can still be looked up is reported as
  // unreadable. Errors not named below keep their own text.
  if (info.ok()) reason = info.value().isDir ? "it cannot be read" : "not a folder";
  else if (info.error.code == platform::Errc::notFound || info.error.code == platform::Errc::notDir)
    reason = "no such folder";
  else if (info.error.code == platform::Errc::denied)
    reason = "access denied";
  return platform::cleanPath(path) + ": " + reason;
}

int checkFolderArgument(std::string_view flag, const std::string& path) {
  if (disk::isForeign(path)) {
    platform::writeStderr(std::string(disk::notLocal) + "\n");
    return statusBadInput;
  }
  if (!disk::isAbsolute(path)) {
    platform::writeStderr(std::string(flag) + " needs a full path, such as C:\\ or C:\\Users.\n");
    return statusBadInput;
  }
  return 0;
}

}  // namespace program
