#pragma once
// The command line: single-dash flags in the usual style ("-dev", "-port 8080",
// "-port=8080", "--dev"), parsed without side effects so that callers decide what to print.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace program {

struct Flags {
  bool dev = false;
  int port = 0;  // 0 to 65535; 0 lets the system pick
  // A scripted run instead of the window: at most one of these, -json only with one.
  bool list = false;
  std::optional<std::string> scan;   // comma-separated target ids, or "all"
  std::optional<std::string> clean;
  std::optional<std::string> analyse;     // a drive or folder
  std::optional<std::string> duplicates;  // a drive or folder
  std::optional<std::int64_t> min;        // bytes, 1 or more; only with duplicates
  bool json = false;
};

struct FlagParse {
  Flags flags;
  bool exit = false;  // the program ends at once, with `status`, after printing `text`
  int status = 0;     // 0 for -h and -help, 2 for a bad command line
  std::string text;   // for standard error
};

// `args` excludes the program's own name. The first argument that is not a flag, or
// "--", ends the flags; the rest are ignored.
FlagParse parseFlags(const std::vector<std::string>& args);

std::string usageText();

}  // namespace program
