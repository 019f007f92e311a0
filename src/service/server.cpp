#include "service/server.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <system_error>
#include <thread>

#include "service/connection.h"

namespace service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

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
  result.value.port = bound.port();
  result.value.impl = std::move(impl);
  return result;
}

void serve(Listener listener, Handler root) {
  using namespace std::chrono_literals;
  auto handler = std::make_shared<const Handler>(std::move(root));
  auto host = std::make_shared<const std::string>("127.0.0.1:" + std::to_string(listener.port));
  tcp::acceptor& acceptor = listener.impl->acceptor;
  std::chrono::milliseconds pause = 0ms;
  while (acceptor.is_open()) {
    auto connection = std::make_unique<Connection>();
    boost::system::error_code ec;
    acceptor.accept(connection->stream.socket(), ec);
    if (ec) {
      // Out of descriptors or memory, for instance: try again a little later.
      pause = std::clamp<std::chrono::milliseconds>(pause * 2, 5ms, 1s);
      std::this_thread::sleep_for(pause);
      continue;
    }
    pause = 0ms;
    try {
      std::thread([connection = std::move(connection), handler, host] { serveConnection(*connection, *handler, *host); }).detach();
    } catch (const std::system_error&) {
      // No thread to serve it: the connection is closed unanswered.
    }
  }
}

}  // namespace service
