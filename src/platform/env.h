#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable, "" when unset. Values that name folders are
// Windows paths; the host backend reads an absolute host path (/home/me) as its
// Windows form (C:\home\me).
std::string getEnv(std::string_view name);

// The same, telling an unset variable from an empty one. Names match without regard to
// case, as on Windows (the host prefers an exact match).
std::optional<std::string> findEnv(std::string_view name);

// Sets (or, with an empty value, removes) a variable of this process. Fixtures use it.
void setEnv(std::string_view name, std::string_view value);

// Where the data folder goes when LOCALAPPDATA is empty. Windows: the system's temporary
// folder. Host: $XDG_DATA_HOME or ~/.local/share, never the shared /tmp, where another
// user could plant it first.
std::string localDataFallback();

// The program's data folder: LOCALAPPDATA (or localDataFallback() when that is empty)
// joined with "Vantle". Not created here.
std::string dataFolder();

}  // namespace platform
