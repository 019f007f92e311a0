// The GUI program's entry point (linked with -mwindows -municode): no console is opened.
#include <string>
#include <vector>

#include "program/start.h"
#include "platform/utf8.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back();
    platform::utf8::appendUtf16(args.back(), reinterpret_cast<const char16_t*>(argv[i]));
  }
  return program::vantleMain(args);
}
