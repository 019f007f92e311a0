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
};

// Listens on 127.0.0.1:port (0 = a port the system picks). The error text is the
// system's description of the failure.
platform::Result<Listener> listenLoopback(long long port);

// Serves every connection on a task of its own until the process ends; the read of
// each request's header times out after 10 s, nothing else does.
void serve(Listener listener, Handler root);

}  // namespace service
