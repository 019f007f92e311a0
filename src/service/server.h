#pragma once
// The HTTP/1.1 server on the IPv4 loopback address.
#include <memory>
#include <string>

#include "service/http.h"
#include "platform/error.h"

namespace service {

struct Listener {
  struct Impl;
  std::shared_ptr<Impl> impl;
  int port = 0;  // the port actually bound

  // "127.0.0.1:" and the port: the Host every request must name.
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

// Listens on 127.0.0.1:port (0 = a port the system picks). The error text is the
// system's description of the failure.
platform::Result<Listener> listenLoopback(long long port);

// Serves every connection until the process ends, all of them on the calling thread
// and each handler on a worker thread of its own, so that handlers run concurrently
// and may block. The read of each request's header times out after 10 s, nothing else
// does; idle kept-alive connections are closed, the longest waiting first, when there
// are too many or the descriptors run out.
void serve(Listener listener, Handler root);

}  // namespace service
