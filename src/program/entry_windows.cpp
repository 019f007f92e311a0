// The GUI program's entry point (linked with -mwindows -municode): no console is opened.
#include <string>
#include <vector>

#include "program/start.h"
#include "platform/windows/wide.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::win::toUtf8(argv[i]));
  return program::vantleMain(args);
}
