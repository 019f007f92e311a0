/*
 * Takes the same lock several times within one process to show that it has one holder, follows its
 * object when moved and is free again once that object lets go. A lock file that cannot be made is
 * kept apart from one that is held, so a caller can tell waiting from giving up.
 */
#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "platform/fs.h"
#include "support/fixture.h"

namespace {

using platform::Errc;
using testsupport::TempDir;

// Other processes see the same lock; the end-to-end tests show that across processes.
TEST(FileLock, OneHolderAtATimeUntilReleased) {
  TempDir tmp;
  const std::string path = tmp.sub("x.lock");
  auto first = platform::tryLockFile(path);
  ASSERT_TRUE(first.ok()) << first.error.text;
  EXPECT_TRUE(first.value().valid());
  EXPECT_TRUE(platform::exists(path));

  auto second = platform::tryLockFile(path);
  EXPECT_EQ(second.error.code, Errc::busy) << second.error.text;
  EXPECT_TRUE(platform::tryLockFile(tmp.sub("other.lock")).ok()) << "another file is another lock";

  platform::FileLock moved = std::move(first.value());
  EXPECT_EQ(platform::tryLockFile(path).error.code, Errc::busy) << "the lock moves with the object";
  // Assigning an empty lock drops the one held so far, which is what lets the next attempt
  // succeed.
  moved = platform::FileLock();
  auto again = platform::tryLockFile(path);
  EXPECT_TRUE(again.ok()) << again.error.text;
}

TEST(FileLock, AFileThatCannotBeMadeIsAFailureNotBusy) {
  TempDir tmp;
  // The folder "missing" is not there and tryLockFile does not make it.
  auto r = platform::tryLockFile(tmp.sub("missing\\x.lock"));
  EXPECT_EQ(r.error.code, Errc::notFound) << r.error.text;
}

}  // namespace
