// The listing over seeded Run keys, StartupApproved values and Startup folders.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/system.h"
#include "service/json_io.h"
#include "startup/handlers.h"
#include "startup/startup.h"
#include "../service/call.h"
#include "profile.h"

namespace {

using namespace startuptest;
using startup::StartupItem;
using testsupport::Seed;

class StartupList : public StartupProfile {
 protected:
  // The base class is built first, so tmp already exists when this value is made from it.
  testsupport::ScopedEnv apps{"VT_APPS", tmp.sub("Apps")};
};

// The first byte of an approval value decides: odd is off, even is on, and an absent or empty
// value counts as on. So 03, 07 and 01 switch off Updater, a.b.lnk and Old32, while 06, 02 and the
// DWORD 2 leave their items on. Approval names match without regard to case, as UPDATER does for
// Updater.
TEST_F(StartupList, ListsEveryLocationInOrderWithTheApprovalRule) {
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("Apps\\App\\app.exe"), "x"));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(userFolder, "Notes.lnk"), "l"));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(userFolder, "a.b.lnk"), "l"));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(userFolder, "Desktop.INI"), "i"));
  ASSERT_TRUE(testsupport::makeDir(platform::joinPath(userFolder, "Sub")));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(allFolder, "desktop.ini"), "i"));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(allFolder, "README"), "r"));
  // The unnamed value, Bin and Dw must not appear in the list, since only named string values
  // become items. The same goes for the subfolder and for desktop.ini in either spelling.
  ASSERT_TRUE(testsupport::seedRegistry({
      // Names in byte order: Wine lists a key's values sorted, Windows as written.
      {hkcu, runKey, "", "REG_SZ", "C:\\default.exe"},
      {hkcu, runKey, "A|B", "REG_SZ", "C:\\Tools\\run.bat"},
      {hkcu, runKey, "Bin", "REG_BINARY", "0102"},
      {hkcu, runKey, "Dw", "REG_DWORD", "1"},
      {hkcu, runKey, "Exp", "REG_EXPAND_SZ", "%NO_SUCH_VAR%\\x.exe"},
      {hkcu, runKey, "Updater", "REG_EXPAND_SZ", "\"%VT_APPS%\\App\\app.exe\" --tray"},
      {hklm, runKey, "Machine", "REG_SZ", "rundll32.exe shell32.dll,Control_RunDLL"},
      {hklm, run32Key, "Old32", "REG_SZ", "C:\\Program Files (x86)\\Old\\OLD.EXE /min"},
      {hkcu, approvedRun, "UPDATER", "REG_BINARY", "030000000000000000000000"},
      {hkcu, approvedRun, "Exp", "REG_BINARY", "06"},
      {hkcu, approvedFolder, "notes.lnk", "REG_BINARY", "02"},
      {hkcu, approvedFolder, "a.b.lnk", "REG_BINARY", "07"},
      {hklm, approvedRun, "Machine", "REG_BINARY", ""},
      {hklm, approvedRun32, "Old32", "REG_BINARY", "01"},
      {hklm, approvedFolder, "README", "REG_DWORD", "2"},  // the type is not looked at
  }));

  // The listed command has its variables expanded, so the wanted text is built from the real
  // temporary path. An unknown variable, as in Exp, stays in both the command and the path.
  const std::string app = tmp.sub("Apps\\App\\app.exe");
  const std::string you = "Registry \xc2\xb7 you", all = "Registry \xc2\xb7 all users";
  // An id is a location tag, a bar and the full value or file name, while the shown name drops
  // only the last extension: a.b.lnk becomes a.b. After the enabled flag come one that is true for
  // the all-users locations and one that is true when the extracted path leads to no file.
  // Notes.lnk precedes a.b.lnk because N (0x4E) sorts before a (0x61).
  const std::vector<StartupItem> want = {
      {"hkcu|A|B", "A|B", "C:\\Tools\\run.bat", "C:\\Tools\\run.bat", you, true, false, true},
      {"hkcu|Exp", "Exp", "%NO_SUCH_VAR%\\x.exe", "%NO_SUCH_VAR%\\x.exe", you, true, false, true},
      {"hkcu|Updater", "Updater", "\"" + app + "\" --tray", app, you, false, false, false},
      {"hklm|Machine", "Machine", "rundll32.exe shell32.dll,Control_RunDLL", "rundll32.exe", all, true, true, true},
      {"hklm32|Old32", "Old32", "C:\\Program Files (x86)\\Old\\OLD.EXE /min", "C:\\Program Files (x86)\\Old\\OLD.EXE",
       "Registry \xc2\xb7 all users (32-bit)", false, true, true},
      {"fold|Notes.lnk", "Notes", platform::joinPath(userFolder, "Notes.lnk"),
       platform::joinPath(userFolder, "Notes.lnk"), "Startup folder \xc2\xb7 you", true, false, false},
      {"fold|a.b.lnk", "a.b", platform::joinPath(userFolder, "a.b.lnk"), platform::joinPath(userFolder, "a.b.lnk"),
       "Startup folder \xc2\xb7 you", false, false, false},
      {"foldall|README", "README", platform::joinPath(allFolder, "README"), platform::joinPath(allFolder, "README"),
       "Startup folder \xc2\xb7 all users", true, true, false},
  };
  const auto got = startup::listStartup();
  // Stops here on a wrong count, because the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), want.size());
  // Comparing the JSON text covers every field the page would receive and prints readable
  // differences.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(json::Json(got[i]).dump(), json::Json(want[i]).dump()) << i;
  // Three of the eight are off (Updater, Old32 and a.b), which leaves five.
  EXPECT_EQ(json::Json(startup::startupSummary()).dump(), R"({"enabled":5,"total":8})");
}

// The user's shortcut still exists on disk, so its absence from the list shows that an empty
// APPDATA drops that folder instead of leading to some other path.
TEST_F(StartupList, AnEmptyAppDataLeavesOutTheUsersFolderOnly) {
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(userFolder, "Notes.lnk"), "l"));
  ASSERT_TRUE(testsupport::writeFile(platform::joinPath(allFolder, "All.lnk"), "l"));
  // This hides the fixture's value until the test ends. userFolder was worked out earlier and does
  // not change with it.
  testsupport::ScopedEnv noAppData("APPDATA", "");
  const auto items = startup::listStartup();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, "foldall|All.lnk");
}

// With nothing seeded, items must be an empty array and not null. The admin flag depends on how
// the tests are run, so it is asked for here and not fixed in the text.
TEST_F(StartupList, NoItemsAnswersAnEmptyArray) {
  auto r = service::test::call(startup::handleStartupList, service::test::request("GET", "/api/startup"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, std::string(R"({"admin":)") + (platform::isElevated() ? "true" : "false") + R"(,"items":[]})" + "\n");
  EXPECT_EQ(json::Json(startup::startupSummary()).dump(), R"({"enabled":0,"total":0})");
}

}  // namespace
