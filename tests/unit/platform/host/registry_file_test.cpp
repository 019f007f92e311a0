// The host's stand-in registry: a Registry Editor export file in the data folder, read,
// rewritten, made and locked through the registry calls (the format itself, on texts:
// reg_file_test.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "support/fixture.h"
#include "support/registry.h"

namespace {

using platform::RegRoot;
using Bytes = std::vector<std::uint8_t>;

constexpr auto hkcu = RegRoot::currentUser;
constexpr auto hklm = RegRoot::localMachine;

// For ASCII only: each character becomes its code and a zero byte, then comes a closing zero unit,
// so "y" gives 79 00 00 00.
Bytes utf16z(std::string_view ascii) {
  Bytes b;
  for (char c : ascii) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
  b.insert(b.end(), {0, 0});
  return b;
}

// A key that does not exist gives an empty map, since regValues hands back a list and no error.
std::map<std::string, std::pair<std::uint32_t, Bytes>> valuesOf(RegRoot root, const std::string& path) {
  std::map<std::string, std::pair<std::uint32_t, Bytes>> out;
  for (auto& v : platform::regValues(root, path)) out[v.name] = {v.typ, v.data};
  return out;
}

std::string readAll(const std::string& path) { return platform::readFile(path).value(); }

// Gives what a command prints, without the newlines at its end, or an empty string if it cannot be
// started.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The framework builds a new fixture for each test, so each starts with a registry of its own and
// sees nothing of what another wrote.
class StandIn : public ::testing::Test {
 protected:
  testsupport::ScopedRegistry reg{{}};
  // Puts raw bytes in place of the registry file, past the registry calls, and so also past their
  // check of the format.
  bool seed(std::string_view text) { return testsupport::writeFile(reg.file(), text); }
};

// A switch rewrites the whole file: every other value kept as it was, the value and the
// key found whatever their case, a missing key path added.
TEST_F(StandIn, ASwitchRewritesTheFileKeepingEveryOtherValue) {
  ASSERT_TRUE(seed("Windows Registry Editor Version 5.00\n"
                   "\n"
                   "; a comment\n"
                   "[HKEY_CURRENT_USER\\Software\\Kinds]\n"
                   "@=\"the default\"\n"
                   "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                   "\"Bin\"=hex:01,02,\\\n"
                   "   03\n"
                   "\"Dword\"=dword:0000002a\n"));
  // A text value reads unexpanded.
  EXPECT_EQ(platform::regString(hkcu, "SOFTWARE\\kinds", "expand"), "%A%");
  // An empty name asks for the key's default value, which the file writes as @.
  EXPECT_EQ(platform::regString(hkcu, "Software\\Kinds", ""), "the default");
  EXPECT_EQ(valuesOf(hkcu, "Software\\Kinds").at("Bin"), std::make_pair(3u, Bytes{1, 2, 3}));
  // Key and value are spelled otherwise than in the file. The old spelling stays in the text
  // below, and no second key or value appears.
  ASSERT_FALSE(platform::regSetBinary(hkcu, "software\\KINDS", "bin", Bytes{0xff}));
  ASSERT_FALSE(platform::regSetBinary(hkcu, "Software\\New\\Deep", "Item", Bytes(30, 0xab)));
  // The rewrite keeps values, their types and their order, but not the layout: the comment is
  // gone, line ends are CR LF, and blank lines set off the keys. Of the new path only the deepest
  // key gets a line, as New holds no value itself. Item is one letter longer than Bin, so its
  // first line takes 22 bytes; a 23rd would make 81 columns.
  EXPECT_EQ(readAll(reg.file()),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Kinds]\r\n"
            "@=\"the default\"\r\n"
            "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            "\"Bin\"=hex:ff\r\n"
            "\"Dword\"=dword:0000002a\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\New\\Deep]\r\n"
            "\"Item\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
            "  ab,ab,ab,ab,ab,ab,ab,ab\r\n"
            "\r\n");
}

TEST_F(StandIn, ReadsAFileExportedByRegUnderWine) {
  // Opened as binary and seeded byte for byte, so the file's own encoding reaches the reader.
  std::ifstream in(VANTLE_SOURCE_DIR "/tests/unit/platform/host/data/wine_export.reg", std::ios::binary);
  std::stringstream raw;
  raw << in.rdbuf();
  ASSERT_TRUE(raw.str().starts_with("\xFF\xFE")) << "UTF-16LE, as reg export writes it";
  ASSERT_TRUE(seed(raw.str()));

  auto values = valuesOf(hkcu, "Software\\VantleExport\\Run");
  // The count comes before the lookups, because the map's [] adds an entry for a name it does not
  // find. Values of the key Sub are not among the eleven.
  EXPECT_EQ(values.size(), 11u);
  EXPECT_EQ(values[""], std::make_pair(1u, utf16z("default text")));
  EXPECT_EQ(values["Updater"], std::make_pair(1u, utf16z("C:\\Program Files\\App\\app.exe --tray")));
  EXPECT_EQ(values["Quote\"And\\Slash"], std::make_pair(1u, utf16z("say \"hi\" \\ there")));
  EXPECT_EQ(values["Expand"], std::make_pair(2u, utf16z("%ProgramFiles%\\App\\app.exe")));
  EXPECT_EQ(values["Bin"], std::make_pair(3u, Bytes{3, 0, 0, 0, 0, 0xc0, 0x89, 0x76, 0x45}));
  EXPECT_EQ(values["Dword"], std::make_pair(4u, Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(values["Multi"], std::make_pair(7u, Bytes{'o', 0, 'n', 0, 'e', 0, 0, 0, 't', 0, 'w', 0, 'o', 0, 0, 0, 0, 0}));
  EXPECT_EQ(values["Qword"], std::make_pair(11u, Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(values["Empty"], std::make_pair(1u, Bytes{0, 0}));
  EXPECT_EQ(values["Long"].second.size(), 64u);
  EXPECT_EQ(platform::regString(hkcu, "Software\\VantleExport\\Run", "\xc3\x9cn\xc3\xaf" "code"),
            "Gr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83");
  EXPECT_EQ(platform::regString(hkcu, "Software\\VantleExport\\Run\\Sub", "X"), "y");

  // Written back in UTF-8, it holds the same values.
  ASSERT_FALSE(platform::regSetBinary(hkcu, "Software\\VantleExport", "v", Bytes{1}));
  // The header stands at the very start, so the rewritten file has no byte order mark, though the
  // seeded one had.
  EXPECT_TRUE(readAll(reg.file()).starts_with("Windows Registry Editor Version 5.00\r\n"));
  // The write went to the key above Run, so every value of Run has passed through the change of
  // encoding untouched.
  EXPECT_EQ(valuesOf(hkcu, "Software\\VantleExport\\Run"), values);
}

TEST_F(StandIn, AMalformedFileIsReadUpToTheFaultReportedOnceAndNeverWritten) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"Good\"=\"1\"\n"
      "\"Bad\"=\"C:\\Program Files\"\n\"Later\"=\"2\"\n";
  ASSERT_TRUE(seed(text));
  // The capture spans two reads and a write, each of which meets the broken file, and yet the
  // notice may appear only once.
  testing::internal::CaptureStderr();
  auto values = valuesOf(hkcu, "K");
  (void)platform::regString(hkcu, "K", "Good");
  // Must fail: a rewrite from what was read would lose Bad and Later for good.
  platform::Error e = platform::regSetBinary(hkcu, "K", "New", Bytes{1});
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(values.size(), 1u);
  EXPECT_TRUE(values.contains("Good"));
  EXPECT_TRUE(e);
  EXPECT_NE(e.text.find("The configuration registry database is corrupt."), std::string::npos) << e.text;
  EXPECT_NE(err.find("registry.reg"), std::string::npos) << err;
  EXPECT_NE(err.find("line 4"), std::string::npos) << err;
  // The first and the last place of the text are the same only if it occurs once.
  EXPECT_EQ(err.find("line 4"), err.rfind("line 4")) << "reported once: " << err;
  // The file is left byte for byte as it was, so a person can still mend it by hand.
  EXPECT_EQ(readAll(reg.file()), text);
}

TEST_F(StandIn, FirstUseHoldsTheHostsOwnFacts) {
  // The expected texts come straight from the system's own files. If the processor has no model
  // name there, the command gives an empty string and the registry has to give the same.
  const std::string os = shell(". /etc/os-release 2>/dev/null || . /usr/lib/os-release; printf %s \"$PRETTY_NAME\"");
  const std::string cpu = shell("sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1");
  EXPECT_EQ(platform::regString(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"), os);
  EXPECT_EQ(platform::regString(hklm, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString"),
            cpu);
  EXPECT_TRUE(platform::exists(reg.file())) << "made on first use, for a person to seed";
}

TEST_F(StandIn, MachineWideWritesNeedRoot) {
  // Only root can try the write that succeeds. For anyone else this part is left out and the
  // refusal below is still tested.
  if (geteuid() == 0) {
    ASSERT_FALSE(platform::regSetBinary(hklm, "Software\\T", "v", Bytes{1}));
    EXPECT_EQ(valuesOf(hklm, "Software\\T").size(), 1u);
  }
  // An unprivileged child: refused with Windows' code 5, and nothing is made.
  pid_t pid = fork();
  if (pid == 0) {
    // Changing the effective user in the child leaves the test process with its rights. Exit code
    // 3 tells that this step failed, not the check itself.
    if (geteuid() == 0 && seteuid(65534) != 0) _exit(3);
    platform::Error e = platform::regSetBinary(hklm, "Software\\U", "v", Bytes{1});
    // Opening a machine-wide key for writing must be refused as well, before anything is written.
    bool open = platform::regOpen(hklm, "Software\\T", platform::RegAccess::write).ok();
    _exit(e.code == platform::Errc::denied && e.text == "Access is denied." && !open ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Looked up in both roots: a refused write must not land in the user's part either.
  EXPECT_TRUE(platform::regValues(hklm, "Software\\U").empty());
  EXPECT_TRUE(platform::regValues(hkcu, "Software\\U").empty());
}

// Each write reads, changes and rewrites the whole file, so two that overlapped would drop one of
// the values. Eight threads with eight names each must leave 64.
TEST_F(StandIn, ConcurrentWritesLoseNone) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 8; ++i) {
        std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_FALSE(platform::regSetBinary(hkcu, "Software\\Many", name, Bytes{static_cast<std::uint8_t>(i)}));
        // The thread's own value is already written, so an empty answer would mean that a reader
        // had met the file in the middle of a rewrite.
        EXPECT_FALSE(platform::regValues(hkcu, "Software\\Many").empty());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(platform::regValues(hkcu, "Software\\Many").size(), 64u);
}

// A writer that never lets go of the lock (a hung Vantle) makes a switch fail as busy
// within a short time instead of holding it up for ever; a first reading still gives the
// host's facts, without making the file.
TEST_F(StandIn, ALockHeldElsewhereMakesASwitchBusyNotHang) {
  // No registry call has run yet, so the folder is made here for the lock file to lie in.
  ASSERT_TRUE(testsupport::makeDir(platform::dirName(reg.file())));
  auto held = platform::tryLockFile(reg.file() + ".lock");
  ASSERT_TRUE(held.ok()) << held.error.text;
  // Runs on a thread of its own, so that the test can give up after 30 seconds. The read comes
  // first, while the lock is held and no file exists.
  auto attempt = std::async(std::launch::async, [] {
    std::string os = platform::regString(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
    return std::pair{os, platform::regSetBinary(hkcu, "Software\\Held", "v", Bytes{1})};
  });
  const bool answered = attempt.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Let go before the check: the future of std::async waits for its task when destroyed, so a
  // failed ASSERT with the lock still held could hang the test.
  held.value() = platform::FileLock();
  ASSERT_TRUE(answered) << "the switch waited for the lock for ever";
  auto [os, e] = attempt.get();
  EXPECT_EQ(e.code, platform::Errc::busy) << e.text;
  // Neither the read nor the refused write has made the file.
  EXPECT_FALSE(platform::exists(reg.file()));
  EXPECT_FALSE(platform::regSetBinary(hkcu, "Software\\Held", "v", Bytes{1})) << "free again";
  // By now the file exists, and it gives the same name as the read that had to do without it.
  EXPECT_EQ(os, platform::regString(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"));
}

// Two processes share no memory, so a lock inside one program would not keep them apart; only one
// that both can see does.
TEST_F(StandIn, TwoProgramsWritingAtOnceLoseNone) {
  ASSERT_FALSE(platform::regSetBinary(hkcu, "Software\\Two", "first", Bytes{1}));  // the file exists
  auto writeMany = [](const char* who) {
    bool ok = true;
    for (int i = 0; i < 20; ++i)
      ok &= !platform::regSetBinary(hkcu, "Software\\Two", who + std::to_string(i), Bytes{2});
    return ok;
  };
  pid_t pid = fork();
  // The child reports by exit code, as a failed check there would not reach the parent's results.
  if (pid == 0) _exit(writeMany("child") ? 0 : 1);
  // The parent writes before it waits for the child, so that the two can run at the same time.
  EXPECT_TRUE(writeMany("parent"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One value from the start and 20 from each process, under names that differ by writer, make 41.
  EXPECT_EQ(platform::regValues(hkcu, "Software\\Two").size(), 41u);
}

}  // namespace
