/*
 * Checks which browser executable is chosen, which address it is given and how the default browser
 * is opened instead. The choice tests build install trees in temporary folders, point the root
 * variables at them and compare the path that findBrowser returns. Elevation is simulated through
 * a scoped fault, so the results do not depend on how the test program itself was started. Process
 * starts are intercepted in the last test, so no browser opens.
 */
#include "platform/browser.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/windows/wide.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// These are relative to a root folder: the tests join them to a root both to plant a browser and
// to build the expected path.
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

// The search tries every root for one browser before it turns to the next browser. In the first
// row Edge lies only in the last root and Chrome in an earlier one, and Edge is still the answer.
TEST(WinBrowser, BrowserOrderComesBeforeRootOrder) {
  // A standard user is simulated because an elevated instance ignores per-user folders, and the
  // rows that expect LOCALAPPDATA would then fail.
  testsupport::ScopedFault standard(testsupport::elevation(false));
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
    // The order must match roots and the numbering of wantRoot, since one index r serves both
    // arrays here and wantRoot picks from roots later.
    const std::vector<const char*>* holds[] = {&c.x86, &c.programFiles, &c.local};
    for (int r = 0; r < 3; ++r) {
      ASSERT_TRUE(testsupport::makeDir(roots[r]));
      for (const char* rel : *holds[r]) ASSERT_TRUE(testsupport::writeFile(platform::joinPath(roots[r], rel)));
    }
    // All three variables are replaced in each round, so a browser really installed on the machine
    // cannot answer for a row that expects another or none.
    ScopedEnv x86("ProgramFiles(x86)", roots[0]), pf("ProgramFiles", roots[1]), local("LOCALAPPDATA", roots[2]);
    std::string want = c.wantRoot < 0 ? "" : platform::joinPath(roots[c.wantRoot], c.want);
    EXPECT_EQ(platform::findBrowser(), want) << c.what;
  }
}

TEST(WinBrowser, UnsetRootsAreSkippedAndAFolderCounts) {
  testsupport::ScopedFault standard(testsupport::elevation(false));
  TempDir tmp;
  // A folder is made at the path where chrome.exe would be. It is found all the same, so the
  // search asks only whether the path exists, not whether it is a file.
  ASSERT_TRUE(testsupport::makeDir(tmp.sub(chrome)));
  ScopedEnv x86("ProgramFiles(x86)", ""), pf("ProgramFiles", ""), local("LOCALAPPDATA", tmp.path());
  EXPECT_EQ(platform::findBrowser(), tmp.sub(chrome));
}

// Asks the shell for the folder instead of reading the ProgramFiles variable, because the elevated
// cases point that variable elsewhere and need the real location to compare with.
std::string systemProgramFiles() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, nullptr, &path)))
    folder = platform::win::toUtf8(path);
  // The buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts null.
  CoTaskMemFree(path);
  return folder;
}

// A file made under a folder for the test, which takes that folder away again.
class Planted {
 public:
  // The top folder is kept apart from the file because writing the file may create several
  // folders, and all of them from top down have to go afterwards.
  Planted(std::string top, const std::string& file) : top_(std::move(top)) { ok_ = testsupport::writeFile(file); }
  // Removes the whole tree under top_, even when the write failed halfway. The caller must
  // therefore make sure that top did not exist before.
  ~Planted() { testsupport::removeTree(top_); }
  // A copy would remove the same tree a second time, possibly after a later case has planted it
  // again.
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string top_;
  bool ok_ = false;
};

// A browser in a folder the user can write (LOCALAPPDATA, or wherever the environment's
// ProgramFiles points) would run as administrator: an elevated instance takes only one
// in the system's own Program Files.
TEST(WinBrowser, AnElevatedInstanceTakesOnlyABrowserOfTheSystemsProgramFiles) {
  const std::string system = systemProgramFiles();
  ASSERT_FALSE(system.empty());
  const std::string google = platform::joinPath(system, "Google");
  // Planted deletes the whole Google folder at the end, so a real installation there must stop the
  // test before anything is written.
  if (platform::exists(google)) GTEST_SKIP() << google << " exists already: not a prefix of the tests";
  const std::string systemChrome = platform::joinPath(system, chrome);

  enum Root { none, userLocal, userProgramFiles, systemProgramFiles };
  struct Case {
    const char* what;
    Root edgeIn;          // where Edge, first in the browser order, lies
    bool chromeInSystem;  // Chrome in the system's Program Files
    bool elevated;
    Root want;
  };
  const Case cases[] = {
      {"per-user Edge, standard", userLocal, false, false, userLocal},
      {"per-user Edge, elevated", userLocal, false, true, none},
      {"Chrome of Program Files, standard", none, true, false, systemProgramFiles},
      {"Chrome of Program Files, elevated", none, true, true, systemProgramFiles},
      {"per-user Edge beside Chrome of Program Files, elevated", userLocal, true, true, systemProgramFiles},
      {"ProgramFiles pointed at a user folder, standard", userProgramFiles, false, false, userProgramFiles},
      {"ProgramFiles pointed at a user folder, elevated", userProgramFiles, false, true, none},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    // Serves both for planting Edge and for the expected path. Anything but userLocal maps to
    // "pf", so it is called only for the two user roots.
    auto edgeUnder = [&](Root r) { return platform::joinPath(tmp.sub(r == userLocal ? "local" : "pf"), edge); };
    ASSERT_TRUE(testsupport::makeDir(tmp.sub("local")));
    ASSERT_TRUE(testsupport::makeDir(tmp.sub("pf")));
    if (c.edgeIn != none) {
      ASSERT_TRUE(testsupport::writeFile(edgeUnder(c.edgeIn)));
    }
    // Filled only in rows that want Chrome in the system folder. It is destroyed at the end of
    // each round, so the next row starts without that Chrome.
    std::optional<Planted> planted;
    if (c.chromeInSystem) {
      ASSERT_TRUE(planted.emplace(google, systemChrome).ok());
    }
    // ProgramFiles names the real system folder unless the row redirects it to the user's "pf". In
    // the redirected, elevated row Edge is there to be found, yet nothing may be returned.
    ScopedEnv x86("ProgramFiles(x86)", ""), local("LOCALAPPDATA", tmp.sub("local")),
        pf("ProgramFiles", c.edgeIn == userProgramFiles ? tmp.sub("pf") : system);
    testsupport::ScopedFault elevation(testsupport::elevation(c.elevated));
    std::string want = c.want == none ? "" : c.want == systemProgramFiles ? systemChrome : edgeUnder(c.want);
    EXPECT_EQ(platform::findBrowser(), want) << c.what;
  }
}

// Only an administrator reads another account's command lines on Windows: the address
// goes to the browser as it is, and nothing is written.
TEST(WinBrowser, TheAddressIsTheUrlItself) {
  TempDir tmp;
  auto address = platform::browserAddress("http://127.0.0.1:1/?t=abc", tmp.sub("ui\\start.html"));
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(address.value(), "http://127.0.0.1:1/?t=abc");
  // An empty listing shows that not even the "ui" folder of the given file path was created.
  EXPECT_EQ(testsupport::listNames(tmp.path()), std::vector<std::string>{});
}

// A rundll32.exe planted next to the program must never receive the URL and its token.
TEST(WinBrowser, TheDefaultBrowserIsOpenedThroughTheSystemsOwnRundll32) {
  std::vector<std::string> started;
  // The hook lets every other operation through by returning an empty error. A process start is
  // recorded and then refused, so the program path is known without running it.
  testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view program) {
    if (op != platform::fault::Op::startProcess) return platform::Error{};
    started.emplace_back(program);
    return platform::makeError(platform::Errc::denied, "not started in a test");
  });
  platform::openDefault("http://127.0.0.1:1/?t=secret");
  // Exactly one start also means that a refusal is not followed by an attempt with another
  // program.
  ASSERT_EQ(started.size(), 1u);
  const std::string& program = started[0];
  EXPECT_TRUE(platform::isAbsPath(program)) << program;
  EXPECT_TRUE(platform::equalFold(platform::baseName(program), "rundll32.exe")) << program;
  auto self = platform::executablePath();
  ASSERT_TRUE(self.ok());
  // The folders are compared without regard to letter case, as Windows treats paths, so a
  // different spelling of the program's own folder would still be noticed.
  EXPECT_FALSE(platform::equalFold(platform::dirName(program), platform::dirName(self.value()))) << program;
  EXPECT_TRUE(platform::exists(program)) << program;
}

}  // namespace
