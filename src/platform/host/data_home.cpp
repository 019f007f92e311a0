/*
 * Finds the host folder for the user's data by trying the environment first and the user database
 * last, and accepts absolute paths alone.
 */
#include "platform/host/data_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::host {
namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  // The lookup goes by the effective user id. An entry too long for buf makes getpwuid_r fail,
  // which ends in "" just like a missing one.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir[0] == '/') return pw.pw_dir;
  return "";
}

}  // namespace

std::string dataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = homeFolder();
  if (home.empty()) return "";
  if (home.back() != '/') home.push_back('/');
  return home + ".local/share";
}

}  // namespace platform::host
