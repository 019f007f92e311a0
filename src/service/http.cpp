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

}  // namespace

std::string Request::header(std::string_view name) const {
  auto it = findHeader(headers, name);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::pathValue(const std::string& name) const {
  auto it = pathValues.find(name);
  return it == pathValues.end() ? std::string() : it->second;
}

void Response::setHeader(std::string name, std::string value) {
  auto it = findHeader(headers, name);
  if (it == headers.end()) {
    headers.emplace_back(std::move(name), std::move(value));
  } else {
    headers[static_cast<std::size_t>(it - headers.begin())].second = std::move(value);
  }
}

std::string Response::header(std::string_view name) const {
  auto it = findHeader(headers, name);
  return it == headers.end() ? std::string() : it->second;
}

bool Response::hasHeader(std::string_view name) const { return findHeader(headers, name) != headers.end(); }

}  // namespace service
