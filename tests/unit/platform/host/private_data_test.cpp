// What Vantle keeps in its data folder is the user's alone: another account on the same
// machine can neither read it nor take Vantle's locks (the end-to-end tests try that with a
// second account).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "support/fixture.h"
#include "support/registry.h"
#include "unit/platform/host/modes.h"

namespace {

using hosttest::host;
using hosttest::modeOf;
using platform::Errc;
using testsupport::TempDir;

// Owner-only means that 0755 and 0770 lose their group and other bits and become 0700. 0500 has no
// such bits and stays as it is, so the owner's own bits are not widened either. Each row works in
// a fresh temporary folder.
TEST(PrivateData, APrivateFolderIsMadeOrTightenedToItsOwnerAlone) {
  const struct {
    const char* name;
    int before;  // -1: no folder yet
    mode_t after;
  } table[] = {
      {"new, with a missing parent", -1, 0700},
      {"open to everyone", 0755, 0700},
      {"open to the group", 0770, 0700},
      {"already private", 0700, 0700},
      {"read-only for its owner stays so", 0500, 0500},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string dir = tmp.sub("parent\\Vantle");
    if (c.before >= 0) {
      ASSERT_TRUE(testsupport::makeDir(dir));
      // The mode is set with chmod after the folder is made, because the umask does not alter what
      // chmod sets.
      ASSERT_EQ(chmod(host(dir).c_str(), static_cast<mode_t>(c.before)), 0);
    }
    // An Error is true when something failed, so EXPECT_FALSE here means that the call succeeded.
    EXPECT_FALSE(platform::makePrivateDir(dir));
    EXPECT_EQ(modeOf(dir), c.after);
    chmod(host(dir).c_str(), 0700);  // so that the fixture can remove it
  }
  // A plain file already standing under the wanted name is an error of its own kind, not a
  // success.
  TempDir tmp;
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("file")));
  EXPECT_EQ(platform::makePrivateDir(tmp.sub("file")).code, Errc::notDir);
}

TEST(PrivateData, FilesAndLocksAreTheOwnersAlone) {
  TempDir tmp;
  // The stale file is given 0644 first, so overwriting must also take away the read rights that
  // others had, not just replace the content.
  const std::string stale = tmp.sub("stale.tmp");
  ASSERT_TRUE(testsupport::writeFile(stale, "old"));
  ASSERT_EQ(chmod(host(stale).c_str(), 0644), 0);
  for (const std::string& file : {tmp.sub("new.json"), stale}) {
    SCOPED_TRACE(file);
    ASSERT_FALSE(platform::writeFileDurable(file, "{}"));
    EXPECT_EQ(modeOf(file), 0600u);
  }
  const std::string oldLock = tmp.sub("old.lock");
  ASSERT_TRUE(testsupport::writeFile(oldLock));
  ASSERT_EQ(chmod(host(oldLock).c_str(), 0644), 0);
  for (const std::string& file : {tmp.sub("new.lock"), oldLock}) {
    SCOPED_TRACE(file);
    // The lock is held until the end of this pass, so the mode is read while it is in force.
    auto lock = platform::tryLockFile(file);
    ASSERT_TRUE(lock.ok()) << lock.error.text;
    EXPECT_EQ(modeOf(file), 0600u);
  }
}

// One write is enough to have the registry file, its folder and its lock file in place, and all
// three are checked.
TEST(PrivateData, TheStandInRegistryAndItsLockAreTheOwnersAlone) {
  testsupport::ScopedRegistry reg{{}};
  const std::vector<std::uint8_t> data{1};
  ASSERT_FALSE(platform::regSetBinary(platform::RegRoot::currentUser, "Software\\P", "v", data));
  EXPECT_EQ(modeOf(platform::dirName(reg.file())), 0700u);
  EXPECT_EQ(modeOf(reg.file()), 0600u);
  EXPECT_EQ(modeOf(reg.file() + ".lock"), 0600u);
}

}  // namespace
