// The request body reader and the typed member look-ups, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  service::Request request;
  request.method = "POST";
  request.body.assign(reinterpret_cast<const char*>(data), size);
  json::Json value;
  if (!service::readJSON(request, value)) return 0;
  bool flag = false;
  std::int64_t number = 0;
  std::string text;
  json::memberBool(value, "oldTempOnly", flag);
  json::memberInt(value, "totalFreed", number);
  json::memberString(value, "path", text);
  // What was read can always be written back.
  json::encodeJSON(value);
  return 0;
}
