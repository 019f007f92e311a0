// Linked into the program to make vantle_hold, for end-to-end tests that need a clean
// held in the middle. With VANTLE_E2E_HOLD naming a folder, deleting a file named
// "vantle-e2e-hold" first creates "held" in that folder, then waits until "go" is there.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/fault.h"

namespace {

bool installHold() {
  const char* dir = std::getenv("VANTLE_E2E_HOLD");
  if (dir == nullptr || *dir == '\0') return false;
  const std::filesystem::path folder(dir);
  platform::fault::setHook([folder](platform::fault::Op op, std::string_view name) {
    if (op == platform::fault::Op::removeFile && name == "vantle-e2e-hold") {
      std::ofstream(folder / "held") << "held\n";
      while (!std::filesystem::exists(folder / "go")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return platform::Error{};
  });
  return true;
}

const bool installed = installHold();

}  // namespace
