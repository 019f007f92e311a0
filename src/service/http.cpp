/*
 * Looks up headers, path values and query values for handlers. Headers are a plain list searched
 * front to back without regard to ASCII case, so the first of several equal names wins. The
 * lookups return copies; those that give a bare string cannot tell an absent entry from an empty
 * one, which is what hasHeader and the optional of queryValue are for.
 */
#include "service/http.h"

#include <algorithm>

namespace service {

namespace {

// Header names are ASCII tokens.
bool sameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers::const_iterator findHeader(const Headers& headers, std::string_view name) {
  return std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query's "%41" is "A" and "+" a space; a "%" without two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign. Decoded text is not
      // scanned again, so "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  auto it = findHeader(headers, name);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::pathValue(const std::string& name) const {
  auto it = pathValues.find(name);
  return it == pathValues.end() ? std::string() : it->second;
}

std::optional<std::string> Request::queryValue(std::string_view name) const {
  for (std::string_view rest = query; !rest.empty();) {
    // For "a=1&b=2" the first round takes "a=1" and leaves "b=2". Without a further "&" the
    // minimum turns npos into the remaining length, and the one below keeps the prefix within the
    // text.
    const std::size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, amp);
    rest.remove_prefix(std::min(amp + 1, rest.size()));
    const std::size_t eq = pair.find('=');
    if (percentDecoded(pair.substr(0, eq)) != name) continue;
    // A name without "=" is present with an empty value, unlike an absent name, which gives
    // nullopt.
    return eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
  }
  return std::nullopt;
}

void Response::setHeader(std::string name, std::string value) {
  auto it = findHeader(headers, name);
  if (it == headers.end()) {
    headers.emplace_back(std::move(name), std::move(value));
  } else {
    // The search gives a const iterator, hence the index. The entry keeps its place and the
    // spelling its name had first.
    headers[static_cast<std::size_t>(it - headers.begin())].second = std::move(value);
  }
}

std::string Response::header(std::string_view name) const {
  auto it = findHeader(headers, name);
  return it == headers.end() ? std::string() : it->second;
}

bool Response::hasHeader(std::string_view name) const { return findHeader(headers, name) != headers.end(); }

}  // namespace service
