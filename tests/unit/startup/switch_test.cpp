// Switching items through their StartupApproved values, and revealing their files.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "startup/handlers.h"
#include "startup/startup.h"
#include "../service/call.h"
#include "profile.h"

namespace {

using namespace startuptest;
using Bytes = std::vector<std::uint8_t>;
using testsupport::storedBinary;

// Replies are compared whole, including the newline that ends each body.
const std::string needsAdmin = "{\"error\":\"This one needs admin. Restart Vantle as administrator in Settings.\"}\n";
const std::string gone = "{\"error\":\"That startup item is gone. Refresh the list.\"}\n";
const std::string noFile = "{\"error\":\"Couldn't find that program's file.\"}\n";

// The handler is passed in directly, so the path in the request does not select it.
service::Response post(const service::Handler& handler, const std::string& body) {
  return service::test::call(handler, service::test::request("POST", "/api/startup/x", body));
}

service::Response toggle(const std::string& body) { return post(startup::handleStartupToggle, body); }
service::Response reveal(const std::string& body) { return post(startup::handleStartupReveal, body); }

// A FILETIME counts 100 ns steps from 1601, and the constant is the distance from there to 1970.
// One second after the Unix epoch gives 116444736010000000.
std::int64_t fileTimeNow() { return unixNowNs() / 100 + 116'444'736'000'000'000; }

// Reads the time from bytes 4 to 11, lowest byte first: 01 02 followed by zeros is 1 + 2 * 256 =
// 513. The caller must have checked for 12 bytes. Each byte is widened before the shift, since the
// last one moves by 56 bits.
std::int64_t fileTimeOf(const Bytes& b) {
  std::uint64_t t = 0;
  for (int i = 0; i < 8; ++i) t |= static_cast<std::uint64_t>(b[4 + i]) << (8 * i);
  return static_cast<std::int64_t>(t);
}

class StartupSwitch : public StartupProfile {
 protected:
  void SetUp() override {
    StartupProfile::SetUp();
    // Without this return, a skipped run would carry on and write to the real registry.
    if (IsSkipped()) return;
    ASSERT_TRUE(testsupport::writeFile(platform::joinPath(userFolder, "Notes.lnk"), "l"));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("app.exe"), "x"));
    // A|B points at a file that does not exist, while the other two share one that does. The
    // reveal test relies on that difference.
    ASSERT_TRUE(testsupport::seedRegistry({
        {hkcu, runKey, "A|B", "REG_SZ", "C:\\nowhere\\b.exe"},
        {hkcu, runKey, "Updater", "REG_SZ", "\"" + tmp.sub("app.exe") + "\" --tray"},
        {hklm, runKey, "Machine", "REG_SZ", tmp.sub("app.exe")},
    }));
  }
};

// An approval value is 12 bytes: a state of four bytes, then the time of switching off. Taking the
// clock on both sides of the call bounds that time without needing an exact match.
TEST_F(StartupSwitch, OffWritesTheFiletimeOnWritesZerosAndTheRunValueStays) {
  const std::string command = platform::regString(hkcu, runKey, "Updater");
  const std::int64_t before = fileTimeNow();
  auto r = toggle(R"({"id":"hkcu|Updater","enabled":false})");
  const std::int64_t after = fileTimeNow();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  auto off = storedBinary(hkcu, approvedRun, "Updater");  // the key was made for it
  ASSERT_TRUE(off);
  ASSERT_EQ(off->size(), 12u);
  EXPECT_EQ(Bytes(off->begin(), off->begin() + 4), (Bytes{3, 0, 0, 0}));
  EXPECT_GE(fileTimeOf(*off), before);
  EXPECT_LE(fileTimeOf(*off), after);
  // Index 1 is Updater, because A|B is listed before it.
  EXPECT_FALSE(startup::listStartup()[1].Enabled);

  // Switching on overwrites the same value and clears the time, and does not delete it.
  EXPECT_EQ(toggle(R"({"id":"hkcu|Updater","enabled":true})").status, 200);
  EXPECT_EQ(storedBinary(hkcu, approvedRun, "Updater"), Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(platform::regString(hkcu, runKey, "Updater"), command);
  // Still just A|B and Updater, so neither switch added or removed a Run value.
  EXPECT_EQ(platform::regValues(hkcu, runKey).size(), 2u);
}

// Splitting "hkcu|A|B" at the first bar gives the location hkcu and the value name "A|B". For a
// folder item the name keeps its extension.
TEST_F(StartupSwitch, TheValueIsNamedByTheKeyAfterTheFirstBar) {
  EXPECT_EQ(toggle(R"({"id":"fold|Notes.lnk"})").status, 200);  // no "enabled": off
  auto notes = storedBinary(hkcu, approvedFolder, "Notes.lnk");
  ASSERT_TRUE(notes);
  EXPECT_EQ((*notes)[0], 3);
  // Unknown fields are ignored, and an item can be switched even though its program file is
  // missing.
  EXPECT_EQ(toggle(R"({"id":"hkcu|A|B","enabled":true,"extra":1})").status, 200);
  EXPECT_TRUE(storedBinary(hkcu, approvedRun, "A|B"));
  EXPECT_TRUE(platform::exists(platform::joinPath(userFolder, "Notes.lnk")));
}

TEST_F(StartupSwitch, AMachineWideItemWithoutTheRightsIsRefusedAndNothingWritten) {
  // The fault denies writes under the machine root only and returns an empty error for everything
  // else, so the refusal appears even when the tests run with full rights.
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view path) {
    return op == platform::fault::Op::regWrite && path.starts_with("HKEY_LOCAL_MACHINE\\")
               ? platform::makeError(platform::Errc::denied, "Access is denied.")
               : platform::Error{};
  });
  auto r = toggle(R"({"id":"hklm|Machine","enabled":false})");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, needsAdmin);
  EXPECT_FALSE(storedBinary(hklm, approvedRun, "Machine"));
}

// A body that can't be parsed, or has a missing, empty or wrongly typed field, gets 400. A
// well-formed id that matches no listed item gets 404, even when it differs only in case, as
// hkcu|updater does.
TEST_F(StartupSwitch, BadBodiesAndGoneItemsAreRefused) {
  const std::pair<const char*, int> cases[] = {
      {"", 400}, {"not json", 400}, {"[]", 400}, {R"({"id":""})", 400}, {R"({"enabled":true})", 400},
      {R"({"id":5})", 400}, {R"({"id":"hkcu|Updater","enabled":"yes"})", 400},
      {R"({"id":"hkcu|Gone","enabled":true})", 404}, {R"({"id":"hkcu|updater"})", 404},  // ids match exactly
      {R"({"id":"nobar"})", 404},
  };
  for (const auto& [body, status] : cases) {
    auto r = toggle(body);
    EXPECT_EQ(r.status, status) << body;
    EXPECT_EQ(r.body, status == 400 ? "{\"error\":\"bad request\"}\n" : gone) << body;
  }
  // One of the bodies names a real item with a bad "enabled", so this also shows that nothing is
  // written before the body has been checked.
  EXPECT_TRUE(platform::regValues(hkcu, approvedRun).empty());
  // Called directly, setStartup tells a missing bar from an unknown tag, while the handler answers
  // "nobar" with the general 404.
  EXPECT_EQ(startup::setStartup("nobar", true).text, "bad id");
  EXPECT_EQ(startup::setStartup("zz|x", true).text, "unknown location");
}

// The approval key does not exist at the start, so the threads also compete to create it. A lost
// write would leave its item without a value, which counts as on, and the total would fall below
// 24.
TEST_F(StartupSwitch, ConcurrentSwitchesOfDifferentItemsLoseNone) {
  std::vector<testsupport::Seed> seeds;
  for (int i = 0; i < 24; ++i) seeds.push_back({hkcu, runKey, "Item" + std::to_string(i), "REG_SZ", "x.exe"});
  ASSERT_TRUE(testsupport::seedRegistry(seeds));
  std::vector<std::thread> threads;
  for (int i = 0; i < 24; ++i) {
    // The index is captured by value because the loop changes it while earlier threads are still
    // running.
    threads.emplace_back([i] {
      EXPECT_EQ(toggle(R"({"id":"hkcu|Item)" + std::to_string(i) + R"(","enabled":false})").status, 200);
    });
  }
  for (auto& t : threads) t.join();
  int off = 0;
  // The prefix leaves out the fixture's own A|B and Updater.
  for (const auto& item : startup::listStartup()) off += item.ID.starts_with("hkcu|Item") && !item.Enabled;
  EXPECT_EQ(off, 24);
}

TEST_F(StartupSwitch, RevealFindsOnlyItemsWhoseFileExists) {
  // With no Windows folder and no PATH, nothing can be started: the answer is the same.
  testsupport::ScopedEnv systemRoot("SystemRoot", tmp.sub("NoWindows"));
  testsupport::ScopedEnv path("PATH", tmp.sub("NoBin"));
  // The first needs its path taken out of a quoted command with an argument, while the second is
  // itself the file.
  for (const char* body : {R"({"id":"hkcu|Updater"})", R"({"id":"fold|Notes.lnk"})"}) {
    auto r = reveal(body);
    EXPECT_EQ(r.status, 200) << body;
    EXPECT_EQ(r.body, "{\"ok\":true}\n");
  }
  // Unlike the toggle, reveal has a single refusal: a missing file, an unknown item and an
  // unreadable body all get the same 404.
  for (const char* body : {R"({"id":"hkcu|A|B"})", R"({"id":"hkcu|Gone"})", "", "{bad", R"({"id":7})"}) {
    auto r = reveal(body);
    EXPECT_EQ(r.status, 404) << body;
    EXPECT_EQ(r.body, noFile) << body;
  }
}

}  // namespace
