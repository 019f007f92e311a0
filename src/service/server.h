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
// and may block. A request's header must arrive within 10 s; its body must keep coming
// (5 s at most between reads) and be in within 30 s, and the bodies being read hold
// 64 MiB at most, all together. When there are too many connections, or the descriptors
// run short of a reserve, those waiting on their client close, the longest waiting
// first, and those that have sent the access token last.
void serve(Listener listener, Handler root, std::string accessToken);

}  // namespace service
