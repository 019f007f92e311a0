// The decoder of "state.json", on any bytes: whatever it takes in, the file it would
// write decodes back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  service::State decoded;
  service::decodeStateFile(std::string(reinterpret_cast<const char*>(data), size), decoded);
  const std::string file = service::encodeStateFile(decoded);
  service::State again;
  service::decodeStateFile(file, again);
  if (service::encodeStateFile(again) != file) std::abort();
  return 0;
}
