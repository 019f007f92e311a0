#pragma once
#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable, "" when unset. Values that name folders are
// Windows paths; the host backend reads an absolute host path (/home/me) as its
// Windows form (C:\home\me).
std::string getEnv(std::string_view name);

// Sets (or, with an empty value, removes) a variable of this process. Fixtures use it.
void setEnv(std::string_view name, std::string_view value);

// Where the data folder goes when LOCALAPPDATA is empty. Windows: the system's temporary
// folder. Host: $XDG_DATA_HOME or ~/.local/share, never the shared /tmp, where another
// user could plant it first.
std::string localDataFallback();

}  // namespace platform
