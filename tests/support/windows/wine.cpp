/*
 * Detects Wine by the wine_get_version function that its ntdll.dll exports.
 */
#include "support/windows/wine.h"

#include <windows.h>

namespace testsupport {

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace testsupport
