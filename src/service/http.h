#pragma once
// The request and answer that handlers see; the server converts to and from the wire.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// Request bodies longer than this are not read whole.
inline constexpr std::size_t maxBodyBytes = 1 << 20;

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target without its query
  std::string query;   // after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool bodyTooLarge = false;  // the body passed maxBodyBytes and was not read whole
  std::map<std::string, std::string> pathValues;  // "{name}" segments of the route

  // First header of that name, matched without regard to case; "" when absent.
  std::string header(std::string_view name) const;
  std::string pathValue(const std::string& name) const;
  // The first query parameter of that name, percent-decoded ("+" is a space); nothing
  // when absent.
  std::optional<std::string> queryValue(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void setHeader(std::string name, std::string value);  // replaces one of the same name
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

using Handler = std::function<void(Response&, const Request&)>;

}  // namespace service
