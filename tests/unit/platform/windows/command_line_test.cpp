/*
 * Checks the quoting of command lines by a round trip: arguments are joined into one line, split
 * again by the Windows API and compared with the originals. A second test fixes the exact text,
 * because some programs read their line raw and extra quotes would matter there.
 */
#include "platform/windows/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/windows/wide.h"

namespace {

using platform::win::commandLine;
using platform::win::quoteArg;

// How a started program's runtime splits its command line again.
std::vector<std::string> split(const std::string& line) {
  int argc = 0;
  // The API returns the pointers and strings in one block, so a single LocalFree releases them
  // all.
  wchar_t** argv = CommandLineToArgvW(platform::win::toWide(line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(platform::win::toUtf8(argv[i]));
  LocalFree(argv);
  return out;
}

TEST(WinCommandLine, EveryArgumentArrivesUnchanged) {
  const std::vector<std::string> args = {
      "",          "a b",        "tab\there",  "quote\"d",   "\"",         "trailing\\",
      "two\\\\",   "back\\\"q",  "dir\\ x\\",  "\\\\server\\share", "--app=http://127.0.0.1:5/?t=ab",
      "caf\xC3\xA9",  "new\nline", "a\\\\\\\"b",
  };
  const std::string program = "C:\\Program Files\\Some App\\app.exe";
  auto got = split(commandLine(program, args));
  // The program itself comes back as element 0, so argument i is found at i + 1.
  ASSERT_EQ(got.size(), args.size() + 1);
  EXPECT_EQ(got[0], program);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(got[i + 1], args[i]) << "argument " << i;
}

TEST(WinCommandLine, PlainArgumentsStayUnquoted) {
  // rundll32 hands the rest of its line to the handler as it is: quotes would reach it.
  EXPECT_EQ(quoteArg("url.dll,FileProtocolHandler"), "url.dll,FileProtocolHandler");
  EXPECT_EQ(quoteArg("http://127.0.0.1:8080/?t=0123abcd"), "http://127.0.0.1:8080/?t=0123abcd");
  EXPECT_EQ(quoteArg("C:\\dir\\"), "C:\\dir\\");
  // The space forces quotes, and a backslash before the closing quote would escape it, so it is
  // doubled. Without quotes, as in the line above, it stays single.
  EXPECT_EQ(quoteArg("a b\\"), "\"a b\\\\\"");
  EXPECT_EQ(quoteArg(""), "\"\"");
  EXPECT_EQ(commandLine("rundll32.exe", {"x"}), "\"rundll32.exe\" x");
}

}  // namespace
