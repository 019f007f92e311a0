#include "service/server.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>

#include "service/connection.h"
#include "platform/system.h"

namespace service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Connections beyond this many close, the longest waiting first: an idle one costs its
// socket and a few hundred bytes, one sending a request its buffers.
constexpr std::size_t maxConnections = 10'000;

// Connections leave the handlers and jobs a reserve of descriptors for their files: an
// eighth of the limit, at least 64, at most half.
std::size_t connectionLimit(std::size_t descriptors) {
  const std::size_t reserve = std::min(descriptors / 2, std::max<std::size_t>(64, descriptors / 8));
  return std::min(maxConnections, descriptors - reserve);
}

struct Acceptor {
  Site& site;
  tcp::acceptor& acceptor;
  asio::steady_timer pause{site.ioc};
  std::chrono::milliseconds wait{0};

  void next() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (!ec) {
        wait = std::chrono::milliseconds(0);
        serveConnection(site, std::move(socket));
        return next();
      }
      if (!acceptor.is_open()) return;
      // Out of descriptors, for instance: a connection waiting on its client makes room
      // at once; without one, try again a little later.
      if (closeOldestWaiting(site)) return next();
      using namespace std::chrono_literals;
      wait = std::clamp<std::chrono::milliseconds>(wait * 2, 5ms, 1s);
      pause.expires_after(wait);
      pause.async_wait([this](boost::system::error_code) { next(); });
    });
  }
};

// Every answer, whoever made it, forbids guessing its type from its content. The
// server's own refusals (connection.cpp) are plain text that carries it already.
Handler withAnswerHeaders(Handler root) {
  return [root = std::move(root)](Response& response, const Request& request) {
    root(response, request);
    response.setHeader("X-Content-Type-Options", "nosniff");
  };
}

}  // namespace

struct Listener::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
};
platform::Result<Listener> listenLoopback(long long port) {
  if (port < 0 || port > 65535) {
    return platform::fail<Listener>(platform::makeError(platform::Errc::other, "invalid port " + std::to_string(port)));
  }
  auto impl = std::make_shared<Listener::Impl>();
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  boost::system::error_code ec;
  impl->acceptor.open(endpoint.protocol(), ec);
#ifndef _WIN32
  // Lets a restart bind the port again while closed connections linger. On Windows the
  // same option would let another program bind the port beside this one.
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  const tcp::endpoint bound = ec ? tcp::endpoint() : impl->acceptor.local_endpoint(ec);
  if (ec) return platform::fail<Listener>(platform::makeError(platform::Errc::other, ec.message()));
  platform::Result<Listener> result;
  result.value().port = bound.port();
  result.value().impl = std::move(impl);
  return result;
}

void serve(Listener listener, Handler root, std::string accessToken) {
  asio::io_context& ioc = listener.impl->ioc;
  Limits limits;
  limits.maxOpen = connectionLimit(platform::descriptorLimit());
  Site site(ioc, withAnswerHeaders(std::move(root)), listener.address(), std::move(accessToken), limits);
  Acceptor acceptor{site, listener.impl->acceptor};
  acceptor.next();
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception&) {
      // Thrown inside the I/O library on one connection's behalf: that connection is
      // gone with its handler, the others go on.
    }
  }
}

}  // namespace service
