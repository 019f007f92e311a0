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

}  // namespace platform
