#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Windows: SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX). Host: nothing.
void setErrorMode();

// Host: the soft limit on open descriptors raised to the hard one, as far as the
// system allows, so that many connections do not run out of them. Windows: nothing.
void raiseDescriptorLimit();

// How many descriptors this process may hold open. Host: the soft limit (SIZE_MAX when
// unlimited). Windows: SIZE_MAX, as sockets count against no limit that matters.
std::size_t descriptorLimit();

// Windows: IsUserAnAdmin. Host: effective user id 0.
bool isElevated();

// Cryptographically random bytes from the operating system.
Error randomBytes(std::span<std::uint8_t> out);

// A message box with the error icon; returns when the user has closed it.
// Host: the text goes to standard error.
void msgBox(const std::string& title, const std::string& text);

// Raw writes of UTF-8, no newline translation. Windows: to the inherited handles when
// redirected, to a console (as UTF-16) when attachConsole found one.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);

// Windows, a GUI program: standard output and error that are not redirected are given
// the console of the program that started this one, if it has one. Host: nothing.
void attachConsole();
// Whether standard error is a terminal (host) or a console (Windows).
bool stderrIsConsole();

// Ends the process at once, without running destructors of other threads' objects.
[[noreturn]] void exitProcess(int status);

Result<std::string> executablePath();

std::int64_t processId();  // this process's id

}  // namespace platform
