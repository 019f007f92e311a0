#pragma once
// The connections of the HTTP server: their reading and writing all on one I/O context,
// their handlers on worker threads.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <list>
#include <string>

#include "service/http.h"
#include "service/workers.h"

namespace service {

class Connection;

// What the connections of one server share; outlives them. Used on the context's
// thread only, apart from the workers.
struct Site {
  Site(boost::asio::io_context& ioc, Handler root, std::string host, std::size_t maxIdle);

  boost::asio::io_context& ioc;
  const Handler root;
  const std::string host;  // the listen address: a request naming another is served unread
  Workers workers;
  // Kept-alive connections waiting for their next request, the longest waiting first;
  // past maxIdle the first is closed.
  std::list<Connection*> idle;
  const std::size_t maxIdle;
};

// Serves the socket's requests one after another until it closes; returns at once.
void serveConnection(Site& site, boost::asio::ip::tcp::socket socket);

// Closes the connection that has waited longest for its next request; false when none
// waits.
bool closeOldestIdle(Site& site);

}  // namespace service
