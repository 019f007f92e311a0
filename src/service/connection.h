#pragma once
// The connections of the HTTP server: their reading and writing all on one I/O context,
// their handlers on worker threads.
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <list>
#include <string>

#include "service/http.h"
#include "service/workers.h"

namespace service {

class Connection;

// How long a client may take to send a request, and how much the connections may hold.
struct Limits {
  // The header, from its first byte (from the accept for a connection's first request).
  std::chrono::milliseconds header{10'000};
  // A body: each read must bring bytes within bodyPause, the whole of it must be in
  // within body of the header's end. Past either the connection closes unanswered.
  std::chrono::milliseconds bodyPause{5'000};
  std::chrono::milliseconds body{30'000};
  // Bytes of the bodies being read, all connections together; a body that would pass it
  // is refused with 503.
  std::size_t bodyBudget = 64 << 20;
  // Open connections; accepting one more closes the one that has waited longest on its
  // client.
  std::size_t maxOpen = 10'000;
};

// What the connections of one server share; outlives them. Used on the context's
// thread only, apart from the workers.
struct Site {
  Site(boost::asio::io_context& ioc, Handler root, std::string host, std::string token, Limits limits);

  boost::asio::io_context& ioc;
  const Handler root;
  const std::string host;   // the listen address: a request naming another is served unread
  const std::string token;  // a connection that has sent it with the right Host is closed last
  const Limits limits;
  Workers workers;
  // Connections waiting on their client (idle between requests, or sending one), the
  // longest waiting first: [0] those that have not sent the token, [1] those that have.
  // A connection whose request is being handled or answered is in neither.
  std::array<std::list<Connection*>, 2> waiting;
  std::size_t open = 0;       // connections whose socket is open
  std::size_t bodyBytes = 0;  // held by the bodies being read
};

// Serves the socket's requests one after another until it closes; returns at once.
// With maxOpen connections open already, the one waiting longest closes first.
void serveConnection(Site& site, boost::asio::ip::tcp::socket socket);

// Closes the connection that has waited longest on its client, one that never sent the
// token before one that has; false when none waits.
bool closeOldestWaiting(Site& site);

}  // namespace service
