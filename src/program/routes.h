#pragma once
#include <string>

#include "service/http.h"
#include "cleaner/cleaner.h"

namespace program {

// What the route table serves, fixed before the server starts.
struct Served {
  std::string accessToken;
  std::string listenAddress;              // "127.0.0.1:" and the bound port
  const cleaner::Catalogue* catalogue;    // outlives every request and job
};

// Every API route of the program, behind the Host and token checks.
service::Handler routes(const Served& served);

}  // namespace program
