#pragma once
#include <string>

namespace platform::host {

// The user's data folder as a host path: $XDG_DATA_HOME when it is absolute, else
// $HOME/.local/share (the home folder from the user database when HOME is unset);
// "" when there is no home folder at all.
std::string dataHome();

}  // namespace platform::host
