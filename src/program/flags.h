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
  std::optional<std::int64_t> top;        // 1 or more; only with analyse
  bool json = false;
};

struct FlagParse {
  Flags flags;
  bool exit = false;  // the program ends at once, with `status`, after printing `text`
  int status = 0;     // 0 for help and -version, 2 for a bad command line
  std::string text;   // for standard output with status 0, standard error otherwise
};

// `args` excludes the program's own name. "--" ends the flags and the rest is ignored;
// any other argument that is neither a flag nor a flag's value is refused. "/?" asks
// for help as "-h" does, the way Windows programs take it.
FlagParse parseFlags(const std::vector<std::string>& args);

// The whole help: the flags, the exit statuses, where the target ids are, two examples.
std::string helpText();

}  // namespace program
