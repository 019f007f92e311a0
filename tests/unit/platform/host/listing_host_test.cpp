// Host listings describe links, sockets and pipes as the reparse points Windows gives them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/host/drive_map.h"
#include "platform/listing.h"
#include "support/fixture.h"

namespace {

TEST(HostFolderListing, LinksSocketsAndPipesAreReparsePoints) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("file"), 3));
  ASSERT_FALSE(testsupport::makeSymlink(t.sub("file"), t.sub("link")));
  const std::string host = platform::host::hostPath(t.path()).value;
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
  ASSERT_FALSE(platform::listFolder(dir.value, listing));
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

}  // namespace
