#pragma once
#include <string>
#include <vector>

namespace program {

// The program: start-up, then the window or -dev serving. `args` excludes the
// program's own name. Gives the exit status.
int vantleMain(const std::vector<std::string>& args);

}  // namespace program
