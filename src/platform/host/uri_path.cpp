/*
 * Percent-encodes path bytes and decodes them again; "%" itself is encoded, so pathOfUri gives
 * back exactly what uriPath was given.
 */
#include "platform/host/uri_path.h"

namespace platform::host {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string uriPath(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that bytes from 0x80 up index the digit table correctly: 0xC3 splits into
  // 12 and 3, giving "%C3".
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string pathOfUri(std::string_view uri) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hexDigit(uri[i + 1]) >= 0 && hexDigit(uri[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(uri[i + 1]) * 16 + hexDigit(uri[i + 2]));
      // Steps over both digits, so decoded text is not decoded again: "%2541" gives "%41".
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

}  // namespace platform::host
