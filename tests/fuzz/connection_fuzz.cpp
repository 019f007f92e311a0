// A whole connection: the bytes arrive over a loopback socket pair at the server's own
// connection code, which puts them through the Host and token checks, the routers and
// the program's handlers. The client then stops sending and reads until the server
// closes.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "program/routes.h"
#include "service/connection.h"
#include "cleaner/cleaner.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The seeds name this address and token.
constexpr const char* host = "127.0.0.1:8080";
constexpr const char* token = "00112233445566778899aabbccddeeff";

struct Rig {
  asio::io_context ioc;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  const cleaner::Catalogue catalogue = cleaner::buildCatalogue();
  service::Site site{ioc, program::routes({token, host, &catalogue}), host, token, service::Limits{.maxOpen = 8}};
};

Rig* rig = nullptr;

// Handlers that reach files (the saved state, scans, cleans) find only an empty
// profile of their own.
char profile[] = "/tmp/vantle-fuzz-XXXXXX";

void useEmptyProfile() {
  char* folder = mkdtemp(profile);
  if (!folder) std::abort();
  std::atexit([] {
    std::error_code ignored;  // a leftover temp folder harms nothing
    std::filesystem::remove_all(profile, ignored);
  });
  for (const char* name : {"LOCALAPPDATA", "APPDATA", "ProgramData", "SystemRoot", "windir", "ProgramFiles",
                           "ProgramFiles(x86)", "USERPROFILE", "HOME", "TEMP", "TMP", "XDG_DATA_HOME"}) {
    setenv(name, folder, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  useEmptyProfile();
  rig = new Rig;  // never destroyed: workers may still hold on to it at exit
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcp::socket client(rig->ioc);
  tcp::socket server(rig->ioc);
  boost::system::error_code ec;
  client.connect(rig->acceptor.local_endpoint(), ec);
  if (!ec) rig->acceptor.accept(server, ec);
  if (ec) std::abort();
  service::serveConnection(rig->site, std::move(server));

  const std::string input(reinterpret_cast<const char*>(data), size);
  asio::async_write(client, asio::buffer(input), [&](boost::system::error_code, std::size_t) {
    boost::system::error_code ignored;
    client.shutdown(tcp::socket::shutdown_send, ignored);
  });
  std::string answer;
  bool closed = false;
  asio::async_read(client, asio::dynamic_buffer(answer), [&](boost::system::error_code, std::size_t) { closed = true; });
  while (!closed) rig->ioc.run_one();
  // The write's handler may still be pending when the server closed first.
  client.close();
  rig->ioc.poll();
  return 0;
}
