/*
 * Starts real programs through platform::startProcess and checks how they are waited for, ended
 * and cleaned up after. Most tests run a short shell script with run(), which starts the program,
 * waits and hands back the exit status, so that the script itself can report what it saw. The
 * others hold the Process themselves, to end it from a second thread, move it or drop it without
 * waiting. What the kernel knows of children and descriptors is read from /proc.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/process.h"
#include "support/fixture.h"

namespace {

using testsupport::TempDir;

std::string host(const std::string& windowsPath) { return platform::host::hostPath(windowsPath).value; }

const std::string sh = platform::host::windowsPath("/bin/sh").value_or("/bin/sh");

// A program that could not be started gives -1, which no exit status equals, so the caller's
// comparison fails as well.
int run(const std::string& program, const std::vector<std::string>& args) {
  auto p = platform::startProcess(program, args);
  EXPECT_TRUE(p.ok()) << p.error.text;
  return p.ok() ? p.value.wait() : -1;
}

// Zombie children of this process: started, ended, never reaped.
int zombieChildren() {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* d = readdir(proc)) {
    // Entries that are no process drop out by themselves: "." opens /proc/stat, whose first line
    // has no closing parenthesis, and others have no such file.
    std::ifstream stat(std::string("/proc/") + d->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are read after the last one: first the state, then the parent's id.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z') ++count;
  }
  closedir(proc);
  return count;
}

TEST(HostProcess, WaitGivesTheExitStatus) {
  EXPECT_EQ(run(sh, {"-c", "exit 7"}), 7);
  EXPECT_EQ(run(sh, {"-c", "exit 0"}), 0);
  EXPECT_EQ(run("sh", {"-c", "exit 3"}), 3);  // a bare name is looked up on PATH
}

TEST(HostProcess, PassesEachArgumentUnchanged) {
  TempDir tmp;
  const std::vector<std::string> args = {"a b", "quote\"d", "", "back\\slash", "$HOME", "new\nline"};
  // After -c and the script, sh takes the next argument as $0, here the output path, and the
  // tested ones from $1 on. printf repeats its format for each argument, so the empty one shows up
  // as a bar alone.
  std::vector<std::string> argv = {"-c", "printf '%s|' \"$@\" > \"$0\"", host(tmp.sub("out"))};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(run(sh, argv), 0);
  std::string want;
  for (const auto& a : args) want += a + "|";
  EXPECT_EQ(platform::readFile(tmp.sub("out")).value, want);
}

TEST(HostProcess, RefusesProgramsItCannotFind) {
  TempDir tmp;
  // The failure must come from startProcess itself, not later as an exit status of a child.
  EXPECT_EQ(platform::startProcess(tmp.sub("missing"), {}).error.code, platform::Errc::notFound);
  EXPECT_EQ(platform::startProcess("no-such-program-anywhere", {}).error.code, platform::Errc::notFound);
  EXPECT_EQ(platform::startProcess("bin\\sh", {}).error.code, platform::Errc::notFound);
  EXPECT_EQ(platform::startProcess("Z:\\bin\\sh", {}).error.code, platform::Errc::notFound);
}

TEST(HostProcess, TerminateEndsAProcessThatAnotherThreadWaitsFor) {
  // With exec the shell becomes sleep, so the signal ends the sleep itself and leaves no
  // grandchild running.
  auto p = platform::startProcess(sh, {"-c", "exec sleep 60"});
  ASSERT_TRUE(p.ok()) << p.error.text;
  int status = -2;
  std::thread waiter([&] { status = p.value.wait(); });
  // The waiter may or may not have reached wait() yet; both orders must end alike. status is read
  // only after the join.
  p.value.terminate();
  waiter.join();
  // An end by signal is told the way a shell tells it: SIGTERM is 15, which gives 143.
  EXPECT_EQ(status, 128 + SIGTERM);
  p.value.terminate();  // after the end: harmless
}

// An empty Process names no process: ending it must signal nothing, where a bare kill(0)
// would reach this program's whole process group. Tried in a child with a group of its own.
TEST(HostProcess, AnEmptyProcessEndsNothing) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    platform::Process none;
    none.terminate();
    // _exit leaves at once, without running the test program's exit handlers a second time in the
    // child.
    _exit(none.valid() || none.wait() != -1 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A signal sent to the whole group would have ended the child before its _exit, which shows
  // here.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostProcess, TheChildInheritsNoDescriptorButTheStandardOnes) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  // The shell's own /proc/self/fd is looked at: had the descriptor been passed on, the entry would
  // exist and the test would exit with 1.
  EXPECT_EQ(run(sh, {"-c", "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]"}), 0);
  close(fd);
}

TEST(HostProcess, AProcessLeftAloneIsReapedNotLeftAZombie) {
  {
    auto p = platform::startProcess(sh, {"-c", "exit 0"});
    ASSERT_TRUE(p.ok());
    // Moving empties the source, so just one of the two objects answers for the child when the
    // block ends without a wait.
    platform::Process moved = std::move(p.value);
    EXPECT_FALSE(p.value.valid());
    EXPECT_TRUE(moved.valid());
  }
  int zombies = 1;
  // The child may end after its object is gone, so the count is repeated for up to 500 times 10
  // ms, about five seconds.
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = zombieChildren();
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
