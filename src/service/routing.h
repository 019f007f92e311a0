#pragma once
// Routers and the two access checks.
#include <string>
#include <vector>

#include "service/http.h"

namespace service {

// Matches method and path. Patterns read "GET /api/job/{name}": "{x}" matches exactly
// one path segment and is given to the handler as the path value "x". A GET route also
// answers HEAD. No match: plain-text 404 "404 page not found"; a path that matches with
// another method: 405 "Method Not Allowed" with an Allow header.
class Router {
 public:
  void add(const std::string& pattern, Handler handler);
  void operator()(Response& response, const Request& request) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// 403 plain-text "forbidden" unless the Host header equals the listen address
// ("127.0.0.1:" and the bound port).
Handler hostCheck(std::string listenAddress, Handler next);
// writeErr 403 "forbidden" unless X-Token equals the access token.
Handler guard(std::string accessToken, Handler next);
// The embedded interface. Every answer carries Cache-Control no-store, the page's
// Content-Security-Policy and Referrer-Policy no-referrer.
Handler staticFiles();
// Paths under "/api/" go to `api`, all others to `files`.
Handler outerRouter(Handler api, Handler files);

// The ping handler: stores the time into lastPing(), answers {"ok":true}.
void handlePing(Response& response, const Request& request);

// Plain-text answers in the style of the router's 404: the text and a line end, with
// Content-Type "text/plain; charset=utf-8" and X-Content-Type-Options "nosniff".
void writeText(Response& response, int status, const std::string& text);

}  // namespace service
