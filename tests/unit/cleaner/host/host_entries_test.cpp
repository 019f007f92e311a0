// What only the host has: file modes, which a clean never changes, and special files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "platform/fault.h"
#include "platform/host/drive_map.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

namespace cleaner {

using namespace cleaner::test;
using platform::Errc;

namespace {

std::string host(const std::string& windowsPath) { return platform::host::hostPath(windowsPath).value(); }

// lstat looks at the entry itself and would not follow a link. The mask drops the file type bits,
// so the result compares directly with the value given to chmod. If lstat fails, the zeroed struct
// gives mode 0 and the test has already failed.
mode_t modeOf(const std::string& windowsPath) {
  struct stat st {};
  EXPECT_EQ(lstat(host(windowsPath).c_str(), &st), 0) << windowsPath;
  return st.st_mode & 07777;
}

TargetResult process(const Target& target, Mode mode) {
  testsupport::Counters counters;
  return processTarget(target, mode, {}, Keeper(), nullptr, counters.sink());
}

}  // namespace

TEST(HostEntries, AFileThatCannotBeDeletedKeepsItsMode) {
  Profile p;
  // None of the three is a plain 0644, so a mode that was loosened for the deletion and not put
  // back would show up.
  const std::pair<const char*, mode_t> files[] = {{"read-only", 0444}, {"private", 0600}, {"group", 0640}};
  for (const auto& [name, mode] : files) {
    ASSERT_TRUE(oldFile(p.temp(name), 1, 3h));
    ASSERT_EQ(chmod(host(p.temp(name)).c_str(), mode), 0) << name;
  }
  p.build();
  // The same files serve all three rounds, since a refused deletion leaves them in place. A mode
  // changed in one round would also be seen in the next.
  for (Errc code : {Errc::denied, Errc::busy, Errc::other}) {
    testsupport::ScopedFault fault([code](platform::fault::Op op, std::string_view) {
      // Only the removal is refused; an empty error lets every other operation run as usual.
      return op == platform::fault::Op::removeFile ? platform::makeError(code, "refused") : platform::Error{};
    });
    EXPECT_EQ(process(*p.find("user-temp"), Mode::clean).Skipped, 3);
    for (const auto& [name, mode] : files) EXPECT_EQ(modeOf(p.temp(name)), mode) << name;
  }
}

TEST(HostEntries, ASpecialFileAsATargetPathIsSkipped) {
  Profile p;
  ASSERT_TRUE(testsupport::makeDir(p.sub("dumps")));
  // Nobody holds the other end of this pipe, so code that opened it to read could block instead of
  // returning.
  ASSERT_EQ(mkfifo(host(p.sub("dumps\\pipe")).c_str(), 0644), 0);
  Target target;
  target.ID = "test";
  target.Kind = TargetKind::dirs;
  target.Paths = files::list({p.sub("dumps\\pipe")});
  for (Mode mode : {Mode::scan, Mode::clean}) {
    TargetResult r = process(target, mode);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.Files, 0);
  }
  EXPECT_EQ(testsupport::listNames(p.sub("dumps")), std::vector<std::string>{"pipe"});
}

}  // namespace cleaner
