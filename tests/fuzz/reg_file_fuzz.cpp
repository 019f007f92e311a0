// The stand-in registry's file format, on any bytes: whatever is read of them, the file
// written from it is valid and reads back to the same keys and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::host;
  const std::string file = encodeRegFile(decodeRegFile(std::string_view(reinterpret_cast<const char*>(data), size)));
  const RegFile again = decodeRegFile(file);
  if (again.unwritable || encodeRegFile(again) != file) std::abort();
  return 0;
}
