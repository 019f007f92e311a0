#pragma once
// One accepted connection of the HTTP server.
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <string>

#include "service/http.h"

namespace service {

// Each connection has an I/O context of its own and is served on a thread of its own,
// so a slow or stalled client never holds up another.
struct Connection {
  boost::asio::io_context ioc;
  boost::beast::tcp_stream stream{ioc};
};

// Answers the connection's requests one after another until it closes. `host` is the
// listen address: a request naming another is handed to `root` without its body.
void serveConnection(Connection& connection, const Handler& root, const std::string& host);

}  // namespace service
