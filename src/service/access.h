#pragma once
// The access token and what it is compared with.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

// 2n lower-case hexadecimal digits from n cryptographically random bytes.
std::string randHex(std::size_t n);
// VANTLE_DEV_TOKEN, or "vantle-dev" when that is unset or empty.
std::string devToken();
// Compares in time that does not depend on where the texts differ.
bool tokenEquals(std::string_view a, std::string_view b);

// Unix nanoseconds of the latest "GET /api/ping"; 0 before the first.
std::atomic<std::int64_t>& lastPing();

}  // namespace service
