/*
 * Tests build a Request from plain strings and pass it straight to a Handler, which fills the
 * Response they then check.
 */
#pragma once
// Calls a handler the way the server does, without a socket.
#include <string>
#include <utility>
#include <vector>

#include "service/http.h"

namespace service::test {

inline Request request(std::string method, std::string path, std::string body = {},
                       std::vector<std::pair<std::string, std::string>> headers = {}) {
  Request r;
  r.method = std::move(method);
  const std::size_t q = path.find('?');
  // Without a '?', q is npos, so substr takes the whole path and query stays empty; "/a?b=1" gives
  // "/a" and "b=1".
  r.path = path.substr(0, q);
  if (q != std::string::npos) r.query = path.substr(q + 1);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

inline Response call(const Handler& handler, const Request& r) {
  Response response;
  handler(response, r);
  return response;
}

}  // namespace service::test
