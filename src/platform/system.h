#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Windows: SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX). Host: nothing.
void setErrorMode();

// Windows: IsUserAnAdmin. Host: effective user id 0.
bool isElevated();

// Cryptographically random bytes from the operating system.
Error randomBytes(std::span<std::uint8_t> out);

// A message box with the error icon; returns when the user has closed it.
// Host: the text goes to standard error.
void msgBox(const std::string& title, const std::string& text);

// Raw writes, no newline translation. Windows: to the inherited handles, when redirected.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);

// Ends the process at once, without running destructors of other threads' objects.
[[noreturn]] void exitProcess(int status);

Result<std::string> executablePath();

}  // namespace platform
