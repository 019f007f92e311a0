#include "service/server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service/connection.h"
#include "service/json_io.h"
#include "service/routing.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace service {
namespace {

// Handlers wait here until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;

  void pass() {
    std::unique_lock lock(mu);
    ++waiting;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  }
  bool awaitWaiting(int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    changed.notify_all();
  }
};

Gate& gate() {
  static Gate g;
  return g;
}

// One server for the whole binary: serve() never returns.
int serverPort() {
  static const int port = [] {
    auto listener = listenLoopback(0);
    if (!listener.ok()) return 0;
    Router router;
    router.add("GET /hello", [](Response& response, const Request&) { writeJSON(response, Json{{"ok", true}}); });
    router.add("POST /echo", [](Response& response, const Request& request) {
      Json body;
      if (!readJSON(request, body)) return writeErr(response, 400, "That body is no good.");
      writeJSON(response, body);
    });
    router.add("GET /wait", [](Response& response, const Request&) {
      gate().pass();
      writeOk(response);
    });
    router.add("GET /throw", [](Response&, const Request&) { throw std::runtime_error("handler failed"); });
    const int bound = listener.value.port;
    std::thread(serve, std::move(listener.value), Handler(router)).detach();
    return bound;
  }();
  return port;
}

struct Client {
  asio::io_context ioc;
  tcp::socket socket{ioc};

  explicit Client(int port = serverPort()) {
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  void send(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  // Everything the server sends until it closes the connection.
  std::string readToEnd() {
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(pending), ec);
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
    return std::move(pending);
  }

  // One answer whose body has the given length.
  std::string readAnswer(std::size_t bodyLength) {
    boost::system::error_code ec;
    const std::size_t length = asio::read_until(socket, asio::dynamic_buffer(pending), "\r\n\r\n", ec) + bodyLength;
    EXPECT_FALSE(ec) << ec.message();
    if (pending.size() < length) {
      asio::read(socket, asio::dynamic_buffer(pending), asio::transfer_exactly(length - pending.size()), ec);
      EXPECT_FALSE(ec) << ec.message();
    }
    std::string answer = pending.substr(0, length);
    pending.erase(0, length);
    return answer;
  }

  std::string pending;  // read but not yet taken
};

std::string host() { return "Host: 127.0.0.1:" + std::to_string(serverPort()) + "\r\n"; }

TEST(Listen, RefusesBadPortsAndPortsInUse) {
  auto bad = listenLoopback(70000);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error.text, "invalid port 70000");
  EXPECT_FALSE(listenLoopback(-1).ok());

  auto first = listenLoopback(0);
  ASSERT_TRUE(first.ok()) << first.error.text;
  EXPECT_GT(first.value.port, 0);
  auto second = listenLoopback(first.value.port);
  EXPECT_FALSE(second.ok());
  EXPECT_FALSE(second.error.text.empty());
}

TEST(Serve, AStalledClientHoldsUpNoOther) {
  ASSERT_NE(serverPort(), 0);
  Client stalled;
  stalled.send("GET /hello HTTP/1.1\r\n" + host() + "X-Half: ");
  Client other;
  other.send("GET /hello HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  const std::string answer = other.readToEnd();
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_NE(answer.find("\r\nCache-Control: no-store\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 12), "{\"ok\":true}\n");
  // The stalled request was only waiting, on a connection of its own.
  stalled.send("1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(stalled.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(Serve, KeepsConnectionsAliveAndAnswersHeadWithoutBody) {
  ASSERT_NE(serverPort(), 0);
  Client client;
  // Two requests in one write, then a third after the answers.
  client.send("GET /hello HTTP/1.1\r\n" + host() + "\r\nHEAD /hello HTTP/1.1\r\n" + host() + "\r\n");
  const std::string get = client.readAnswer(12);
  EXPECT_NE(get.find("\r\nContent-Length: 12\r\n"), std::string::npos) << get;
  EXPECT_EQ(get.substr(get.size() - 12), "{\"ok\":true}\n");
  const std::string head = client.readAnswer(0);
  EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_NE(head.find("\r\nContent-Length: 12\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;

  const std::string body = R"({"a":"<b>"})";
  client.send("POST /echo HTTP/1.1\r\n" + host() + "Content-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body);
  const std::string echo = client.readToEnd();
  EXPECT_EQ(echo.substr(0, 15), "HTTP/1.1 200 OK");  // nothing left over from the HEAD answer
  EXPECT_EQ(echo.substr(echo.size() - 22), "{\"a\":\"\\u003cb\\u003e\"}\n") << echo;
}

// Whatever made the answer: a handler that set no such header, or the router.
TEST(Serve, EveryAnswerForbidsGuessingItsType) {
  ASSERT_NE(serverPort(), 0);
  const std::string head = host() + "Connection: close\r\n";
  const struct {
    std::string request;
    std::string status;
  } table[] = {
      {"GET /hello HTTP/1.1\r\n" + head + "\r\n", "200 OK"},
      {"HEAD /hello HTTP/1.1\r\n" + head + "\r\n", "200 OK"},
      {"POST /echo HTTP/1.1\r\n" + head + "Content-Length: 1\r\n\r\n[", "400 Bad Request"},
      {"GET /nothing HTTP/1.1\r\n" + head + "\r\n", "404 Not Found"},
      {"POST /hello HTTP/1.1\r\n" + head + "\r\n", "405 Method Not Allowed"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.request);
    Client client;
    client.send(c.request);
    const std::string answer = client.readToEnd();
    EXPECT_EQ(answer.substr(0, 9 + c.status.size()), "HTTP/1.1 " + c.status) << answer;
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer;
  }
}

TEST(Serve, AnswersExpectContinueBeforeTheBody) {
  ASSERT_NE(serverPort(), 0);
  Client client;
  client.send("POST /echo HTTP/1.1\r\n" + host() + "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(client.readAnswer(0), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("{}");
  EXPECT_NE(client.readAnswer(3).find("\r\n\r\n{}\n"), std::string::npos);
}

TEST(Serve, AnOversizedBodyIsRefusedByTheHandlerAndTheConnectionClosed) {
  ASSERT_NE(serverPort(), 0);
  Client client;
  const std::string body = std::string((1 << 20) + 10, ' ') + "{}";
  // The server may stop reading before the client has sent everything.
  std::thread sender([&] {
    boost::system::error_code ec;
    asio::write(client.socket,
                asio::buffer("POST /echo HTTP/1.1\r\n" + host() + "Content-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body),
                ec);
  });
  const std::string answer = client.readToEnd();
  sender.join();
  EXPECT_EQ(answer.substr(0, 24), "HTTP/1.1 400 Bad Request");
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 34), "{\"error\":\"That body is no good.\"}\n");
}

// Each is answered by the server itself and the connection closed; the server goes on.
TEST(Serve, HostileRequestsAreRefusedAndTheConnectionClosed) {
  ASSERT_NE(serverPort(), 0);
  const std::string chunkedEcho = "POST /echo HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n";
  std::string endlessTrailer = chunkedEcho + "0\r\n";
  while (endlessTrailer.size() < 200'000) endlessTrailer += "X-Trailer: 0123456789\r\n";
  const struct {
    const char* name;
    std::string request;
    std::string status;
  } table[] = {
      {"not HTTP", "NOT A REQUEST\r\n\r\n", "400 Bad Request"},
      {"a header value of 64 KiB",
       "GET /hello HTTP/1.1\r\n" + host() + "Cookie: " + std::string(65'534, 'c') + "\r\n\r\n",
       "431 Request Header Fields Too Large"},
      {"a target of 64 KiB", "GET /hello?" + std::string(65'600, 'q') + " HTTP/1.1\r\n" + host() + "\r\n",
       "414 URI Too Long"},
      {"a target over the cap in a header that fits",
       "GET /hello?" + std::string(10'000, 'q') + " HTTP/1.1\r\n" + host() + "\r\n", "414 URI Too Long"},
      {"a chunk-size line that never ends", chunkedEcho + std::string(200'000, '1'), "400 Bad Request"},
      {"a trailer that never ends", endlessTrailer, "400 Bad Request"},
      {"a transfer coding other than chunked",
       "POST /echo HTTP/1.1\r\n" + host() + "Transfer-Encoding: gzip\r\n\r\n{}", "400 Bad Request"},
      {"chunked, then another coding",
       "POST /echo HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       "400 Bad Request"},
      {"two Hosts", "GET /hello HTTP/1.1\r\n" + host() + host() + "\r\n", "400 Bad Request"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Client client;
    // The server may answer before it has read everything.
    std::thread sender([&] {
      boost::system::error_code ec;
      asio::write(client.socket, asio::buffer(c.request), ec);
    });
    const std::string answer = client.readToEnd();
    sender.join();
    EXPECT_EQ(answer.substr(0, 9 + c.status.size()), "HTTP/1.1 " + c.status) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer.substr(0, 200);
  }
  Client after;
  after.send("GET /hello HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  EXPECT_EQ(after.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

// Neither a declared length over the cap nor a wrong Host gets the body read: the
// answer comes before any of it is sent.
TEST(Serve, ABodyIsNotWaitedForWhenTooLargeOrForAnotherHost) {
  ASSERT_NE(serverPort(), 0);
  const std::string hosts[] = {host(), "Host: localhost:" + std::to_string(serverPort()) + "\r\n"};
  const std::string lengths[] = {"100000000000000", "1000"};
  for (const std::string& length : lengths) {
    for (const std::string& h : hosts) {
      if (h == host() && length == "1000") continue;  // that one is read and answered normally
      SCOPED_TRACE(h + length);
      Client client;
      client.send("POST /echo HTTP/1.1\r\n" + h + "Content-Length: " + length + "\r\n\r\n");
      const std::string answer = client.readToEnd();
      EXPECT_EQ(answer.substr(0, 24), "HTTP/1.1 400 Bad Request") << answer;
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    }
  }
}

TEST(Serve, HandlersThatBlockHoldUpNoOtherRequest) {
  ASSERT_NE(serverPort(), 0);
  Client first;
  Client second;
  first.send("GET /wait HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  second.send("GET /wait HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  ASSERT_TRUE(gate().awaitWaiting(2));  // both handlers run at once
  Client other;
  other.send("GET /hello HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  EXPECT_EQ(other.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
  gate().release();
  EXPECT_EQ(first.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(second.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(Serve, AHandlerThatThrowsEndsOnlyItsConnectionUnanswered) {
  ASSERT_NE(serverPort(), 0);
  Client failing;
  failing.send("GET /throw HTTP/1.1\r\n" + host() + "\r\n");
  EXPECT_EQ(failing.readToEnd(), "");
  Client after;
  after.send("GET /hello HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  EXPECT_EQ(after.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

// A server of its own that keeps at most two connections idle.
TEST(Connections, PastTheBoundTheLongestIdleConnectionCloses) {
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const int port = acceptor.local_endpoint().port();
  Router router;
  router.add("GET /hello", [](Response& response, const Request&) { writeOk(response); });
  Site site(ioc, Handler(router), "127.0.0.1:" + std::to_string(port), 2);
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      serveConnection(site, std::move(socket));
      accept();
    });
  };
  accept();
  std::thread runner([&] { ioc.run(); });

  const std::string request = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    clients.back()->send(request);
    EXPECT_EQ(clients.back()->readAnswer(12).substr(0, 15), "HTTP/1.1 200 OK");
  }
  EXPECT_EQ(clients[0]->readToEnd(), "");
  for (int i : {1, 2}) {
    clients[i]->send(request);
    EXPECT_EQ(clients[i]->readAnswer(12).substr(0, 15), "HTTP/1.1 200 OK") << i;
  }
  asio::post(ioc, [&] { ioc.stop(); });
  runner.join();
}

}  // namespace
}  // namespace service
