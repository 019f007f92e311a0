#pragma once
// Windows failure codes as platform::Error, with the system's own text.
#include <cstdint>

#include "platform/error.h"

namespace platform::win {

// Codes the headers leave out.
constexpr std::uint32_t errorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr std::uint32_t errorStoppedOnSymlink = 681;       // ERROR_STOPPED_ON_SYMLINK

Error win32Error(std::uint32_t code);  // an ERROR_* code; 0 gives no failure
Error lastError();                     // GetLastError()
Error ntError(std::int32_t status);    // an NTSTATUS, through its Win32 equivalent

}  // namespace platform::win
