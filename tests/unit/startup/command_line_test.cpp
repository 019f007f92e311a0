/*
 * Feeds tables of command lines to the percent expansion and the path extraction, and compares
 * each result with the exact text wanted. The fixture sets the variables before a test body runs,
 * so both tables see the same environment. Extraction is given raw text and must expand it too.
 */
#include <gtest/gtest.h>

#include "startup/command_line.h"
#include "support/fixture.h"

namespace {

using startup::exePath;
using startup::expandPercent;

class CommandLine : public ::testing::Test {
 protected:
  testsupport::ScopedEnv pf{"VT_PF", "C:\\Program Files"};
  testsupport::ScopedEnv loop{"VT_LOOP", "%VT_PF%"};
  testsupport::ScopedEnv none{"NO_SUCH_VAR", ""};
};

// Marks pair from the left. In "x % y %VT_PF%" the first pair encloses " y ", an unknown name that
// stays as written, which leaves VT_PF with only its closing mark.
TEST_F(CommandLine, ExpandPercentReplacesDefinedVariablesOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"%VT_PF%\\App\\app.exe", "C:\\Program Files\\App\\app.exe"},
      {"a%vt_pf%b", "aC:\\Program Filesb"},  // names match without regard to case
      {"%VT_LOOP%", "%VT_PF%"},              // a value is not scanned again
      {"%%", "%%"},
      {"100%", "100%"},
      {"%NO_SUCH_VAR%\\x.exe", "%NO_SUCH_VAR%\\x.exe"},
      {"%VT_PF%%VT_PF%", "C:\\Program FilesC:\\Program Files"},
      {"%VT_PF%%", "C:\\Program Files%"},
      {"%%VT_PF%", "%%VT_PF%"},  // "%%" is a reference to nothing; the rest has one "%"
      {"x % y %VT_PF%", "x % y %VT_PF%"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(expandPercent(in), want) << in;
}

// Without a closed quote the path ends after ".exe" in either case, so spaces before it survive.
// With no ".exe" it ends at the first space, even inside an unclosed quote.
TEST_F(CommandLine, ExePathTakesTheQuotedPartTheExeOrTheFirstWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"%VT_PF%\\App\\app.exe\" --tray", "C:\\Program Files\\App\\app.exe"},
      {"C:\\Program Files\\App\\App.EXE /min", "C:\\Program Files\\App\\App.EXE"},
      {"C:\\Tools\\run.bat", "C:\\Tools\\run.bat"},
      {"C:\\Tools\\run.bat --flag", "C:\\Tools\\run.bat"},
      {"rundll32.exe shell32.dll,Control_RunDLL", "rundll32.exe"},
      {"  \"C:\\a b\\c.exe\"  -x", "C:\\a b\\c.exe"},
      {"\"C:\\no close.exe -x", "\"C:\\no close.exe"},  // the mark is kept
      {"\"C:\\no close -x", "\"C:\\no"},
      {"C:\\a.exe.old\\b.exe", "C:\\a.exe"},  // the first ".exe"
      {"%NO_SUCH_VAR%\\x.exe", "%NO_SUCH_VAR%\\x.exe"},
      {"\t\n", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(exePath(in), want) << in;
}

}  // namespace
