#include "platform/browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

constexpr const char* edge = "Microsoft\\Edge\\Application\\msedge.exe";
constexpr const char* chrome = "Google\\Chrome\\Application\\chrome.exe";
constexpr const char* brave = "BraveSoftware\\Brave-Browser\\Application\\brave.exe";

// Three root folders, each standing in for one variable; which browsers each holds.
struct Case {
  const char* what;
  std::vector<const char*> x86, programFiles, local;
  int wantRoot;  // 0 ProgramFiles(x86), 1 ProgramFiles, 2 LOCALAPPDATA; -1 none
  const char* want;
};

TEST(WinBrowser, BrowserOrderComesBeforeRootOrder) {
  const Case cases[] = {
      {"Edge only per user beats Chrome for all", {}, {chrome}, {edge}, 2, edge},
      {"x86 before ProgramFiles", {chrome}, {chrome}, {}, 0, chrome},
      {"Brave as the last resort", {}, {}, {brave}, 2, brave},
      {"Chrome before Brave", {brave}, {}, {chrome}, 2, chrome},
      {"nothing installed", {}, {}, {}, -1, ""},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string roots[] = {tmp.sub("x86"), tmp.sub("pf"), tmp.sub("local")};
    const std::vector<const char*>* holds[] = {&c.x86, &c.programFiles, &c.local};
    for (int r = 0; r < 3; ++r) {
      ASSERT_TRUE(testsupport::makeDir(roots[r]));
      for (const char* rel : *holds[r]) ASSERT_TRUE(testsupport::writeFile(platform::joinPath(roots[r], rel)));
    }
    ScopedEnv x86("ProgramFiles(x86)", roots[0]), pf("ProgramFiles", roots[1]), local("LOCALAPPDATA", roots[2]);
    std::string want = c.wantRoot < 0 ? "" : platform::joinPath(roots[c.wantRoot], c.want);
    EXPECT_EQ(platform::findBrowser(), want) << c.what;
  }
}

TEST(WinBrowser, UnsetRootsAreSkippedAndAFolderCounts) {
  TempDir tmp;
  ASSERT_TRUE(testsupport::makeDir(tmp.sub(chrome)));
  ScopedEnv x86("ProgramFiles(x86)", ""), pf("ProgramFiles", ""), local("LOCALAPPDATA", tmp.path());
  EXPECT_EQ(platform::findBrowser(), tmp.sub(chrome));
}

// A rundll32.exe planted next to the program must never receive the URL and its token.
TEST(WinBrowser, TheDefaultBrowserIsOpenedThroughTheSystemsOwnRundll32) {
  std::vector<std::string> started;
  testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view program) {
    if (op != platform::fault::Op::startProcess) return platform::Error{};
    started.emplace_back(program);
    return platform::makeError(platform::Errc::denied, "not started in a test");
  });
  platform::openDefault("http://127.0.0.1:1/?t=secret");
  ASSERT_EQ(started.size(), 1u);
  const std::string& program = started[0];
  EXPECT_TRUE(platform::isAbsPath(program)) << program;
  EXPECT_TRUE(platform::equalFold(platform::baseName(program), "rundll32.exe")) << program;
  auto self = platform::executablePath();
  ASSERT_TRUE(self.ok());
  EXPECT_FALSE(platform::equalFold(platform::dirName(program), platform::dirName(self.value))) << program;
  EXPECT_TRUE(platform::exists(program)) << program;
}

}  // namespace
