/*
 * Chooses a handler for a request by comparing path segments. Router::add splits a pattern once
 * into method and segments; each call splits the request path the same way and tries the routes in
 * the order they were added. The first route fitting path and method runs, and methods of routes
 * fitting by path alone are gathered for the 405 answer. outerRouter sits in front and divides
 * requests by path prefix.
 */
#include <algorithm>

#include "service/routing.h"

namespace service {

namespace {

// "/api/job/x" gives {"api", "job", "x"}; a trailing slash gives an empty last segment.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty() || path[0] != '/') return out;
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    // Without a further slash, npos serves as the count and takes the rest of the path.
    out.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool isWildcard(const std::string& segment) {
  // "{}" has no name to store a value under, so it counts as literal text.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
           std::map<std::string, std::string>& values) {
  if (pattern.size() != path.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (isWildcard(pattern[i])) {
      // An empty segment fills no wildcard: "/api/job/" does not match "/api/job/{name}".
      if (path[i].empty()) return false;
      values[pattern[i].substr(1, pattern[i].size() - 2)] = path[i];
    } else if (pattern[i] != path[i]) {
      return false;
    }
  }
  return true;
}

std::string joinSorted(std::vector<std::string> methods) {
  // unique drops only neighbouring repeats, so sorting comes first: GET, HEAD, GET becomes "GET,
  // HEAD".
  std::sort(methods.begin(), methods.end());
  methods.erase(std::unique(methods.begin(), methods.end()), methods.end());
  std::string out;
  for (const auto& m : methods) out += (out.empty() ? "" : ", ") + m;
  return out;
}

}  // namespace

void writeText(Response& response, int status, const std::string& text) {
  response.setHeader("Content-Type", "text/plain; charset=utf-8");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.status = status;
  response.body = text + "\n";
}

void Router::add(const std::string& pattern, Handler handler) {
  std::size_t space = pattern.find(' ');
  routes_.push_back({pattern.substr(0, space), segments(pattern.substr(space + 1)), std::move(handler)});
}

void Router::operator()(Response& response, const Request& request) const {
  const std::vector<std::string> path = segments(request.path);
  std::vector<std::string> allowed;
  for (const Route& route : routes_) {
    // Fresh for each route, because match may store values before a later segment fails.
    std::map<std::string, std::string> values;
    if (!match(route.segments, path, values)) continue;
    if (route.method == request.method || (route.method == "GET" && request.method == "HEAD")) {
      // The request is const, so the path values go into a copy.
      Request routed = request;
      routed.pathValues = std::move(values);
      route.handler(response, routed);
      return;
    }
    // Keeps looking, as a later route may have the same path with the right method.
    allowed.push_back(route.method);
    if (route.method == "GET") allowed.push_back("HEAD");
  }
  if (allowed.empty()) {
    writeText(response, 404, "404 page not found");
  } else {
    response.setHeader("Allow", joinSorted(std::move(allowed)));
    writeText(response, 405, "Method Not Allowed");
  }
}

Handler outerRouter(Handler api, Handler files) {
  return [api = std::move(api), files = std::move(files)](Response& response, const Request& request) {
    // "/api" without the trailing slash goes to `files`.
    if (request.path.starts_with("/api/")) {
      api(response, request);
    } else {
      files(response, request);
    }
  };
}

}  // namespace service
