// Host listings describe links, sockets and pipes as the reparse points Windows gives them,
// and tell an entry whose details cannot be read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/fs.h"
#include "platform/listing.h"
#include "support/fixture.h"

namespace {

TEST(HostFolderListing, LinksSocketsAndPipesAreReparsePoints) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("file"), 3));
  ASSERT_FALSE(testsupport::makeSymlink(t.sub("file"), t.sub("link")));
  const std::string host = platform::host::hostPath(t.path()).value();
  ASSERT_EQ(mkfifo((host + "/pipe").c_str(), 0600), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string socketPath = host + "/sock";
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(s);

  auto dir = platform::openDir(t.path(), platform::Follow::no);
  ASSERT_TRUE(dir.ok());
  platform::Listing listing;
  ASSERT_FALSE(platform::listFolder(dir.value(), listing));
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(listing.volume, st.st_dev);
  std::map<std::string, std::uint32_t> tags;
  for (const auto& e : listing.entries) {
    tags[std::string(listing.name(e))] = (e.attrs & platform::attr::reparsePoint) ? e.tag : 0;
  }
  EXPECT_EQ(tags, (std::map<std::string, std::uint32_t>{{"file", 0},
                                                        {"link", platform::tag::symlink},
                                                        {"pipe", platform::tag::lxFifo},
                                                        {"sock", platform::tag::afUnix}}));
}

// In a folder that may be read but not searched the names are there, their details are
// not: listDir fails rather than give entries it knows nothing of (the cleaner would take
// them for empty files), while the analysis lists the file as unknown.
TEST(HostFolderListing, EntriesWhoseDetailsCannotBeReadFailListDirOnly) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("shut\\file"), 3));
  ASSERT_TRUE(testsupport::makeDir(t.sub("shut\\folder")));
  auto dir = platform::openDir(t.sub("shut"), platform::Follow::no);
  ASSERT_TRUE(dir.ok()) << dir.error.text;
  const std::string host = platform::host::hostPath(t.sub("shut")).value();
  ASSERT_EQ(chmod(host.c_str(), 0444), 0);
  // A child without root's rights, on the folder opened before: what it finds is its exit code.
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && seteuid(65534) != 0) _exit(2);
    std::vector<platform::DirEntry> entries;
    if (platform::listDir(dir.value(), entries).code != platform::Errc::denied) _exit(3);
    if (!entries.empty()) _exit(4);
    platform::Listing listing;
    if (platform::listFolder(dir.value(), listing) || listing.entries.size() != 2) _exit(5);
    for (const auto& e : listing.entries) {
      if (e.known != (listing.name(e) == "folder")) _exit(6);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(chmod(host.c_str(), 0755), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit code " << WEXITSTATUS(status);
}

}  // namespace
