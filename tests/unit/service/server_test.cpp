/*
 * Raw HTTP/1.1 bytes go over loopback sockets to running servers, and the tests compare the bytes
 * that come back. The Serve tests share one server, started by the first call of serverPort() and
 * never stopped, so state left in it, such as an opened gate, lasts for later tests. The
 * Connections tests build servers of their own to set small limits and to read the count of body
 * bytes held. Reads without a time limit depend on the server answering or closing, which is why
 * many requests ask for Connection: close.
 */
#include "service/server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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

// Both kinds of server are given this token; the test of making room sends it, in X-Token, to mark
// one connection.
constexpr const char* testToken = "0123456789abcdef0123456789abcdef";

// Handlers wait here until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;

  // Counts the caller before it waits, and wakes awaitWaiting to look again. After 20 s it returns
  // even if the gate is still shut, so a failed test can't hold a handler for ever.
  void pass() {
    std::unique_lock lock(mu);
    ++waiting;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  }
  // False when fewer than n have come within 20 s. The count never goes down, so it tells how many
  // have arrived, not how many are still inside.
  bool awaitWaiting(int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mu);
    // Stays true for good: a handler that arrives later passes without waiting.
    open = true;
    changed.notify_all();
  }
};

// One gate for the shared server, whose handlers outlive each test and so can't refer to a test's
// local variable.
Gate& gate() {
  static Gate g;
  return g;
}

// One server for the whole binary: serve() never returns.
int serverPort() {
  // The static makes the first call start the server and later calls return the same port. It is 0
  // when listening failed, which the tests check before they connect.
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
    // Read before the next line moves the listener into the server's thread.
    const int bound = listener.value().port;
    std::thread(serve, std::move(listener.value()), Handler(router), std::string(testToken)).detach();
    return bound;
  }();
  return port;
}

struct Client {
  asio::io_context ioc;
  tcp::socket socket{ioc};

  // The default argument is evaluated at each call that omits it, so making a Client is enough to
  // start the shared server.
  explicit Client(int port = serverPort()) {
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  // Blocks until the system has taken all the bytes. When the server may stop reading early, the
  // tests write from a second thread instead.
  void send(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  // Everything the server sends until it closes the connection.
  std::string readToEnd() {
    boost::system::error_code ec;
    // With no condition given, the read goes on until an error. Bytes already in pending come
    // first in the result, and only an orderly close, not a reset, counts as success.
    asio::read(socket, asio::dynamic_buffer(pending), ec);
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
    return std::move(pending);
  }

  // The same, for a close that may never come: nothing when the server has not closed
  // within `wait`; this side then closes. Whatever else runs on ioc runs meanwhile.
  std::optional<std::string> readToEndWithin(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    bool closed = false;
    // Completes on any error, so a reset counts as closed here too, unlike in readToEnd.
    asio::async_read(socket, asio::dynamic_buffer(pending), [&](boost::system::error_code, std::size_t) { closed = true; });
    // An io_context that has run out of work stays stopped, and without this a second use would
    // return at once.
    ioc.restart();
    ioc.run_for(wait);
    if (!closed) {
      // Closing makes the pending read complete, and the run below calls its handler while
      // `closed`, which it refers to, still exists.
      socket.close();
      ioc.restart();
      ioc.run();
      return std::nullopt;
    }
    return std::move(pending);
  }

  // One answer whose body has the given length.
  std::string readAnswer(std::size_t bodyLength) {
    boost::system::error_code ec;
    // read_until returns the length up to and including the blank line, though it may have read
    // further. For a 12-byte body, length is the header plus 12.
    const std::size_t length = asio::read_until(socket, asio::dynamic_buffer(pending), "\r\n\r\n", ec) + bodyLength;
    EXPECT_FALSE(ec) << ec.message();
    // The body may have come along with the header, wholly or in part, so only what is lacking is
    // read; asking for more would block.
    if (pending.size() < length) {
      asio::read(socket, asio::dynamic_buffer(pending), asio::transfer_exactly(length - pending.size()), ec);
      EXPECT_FALSE(ec) << ec.message();
    }
    std::string answer = pending.substr(0, length);
    // What remains belongs to the next answer, as when two requests were sent in one write.
    pending.erase(0, length);
    return answer;
  }

  std::string pending;  // read but not yet taken
};

std::string host() { return "Host: 127.0.0.1:" + std::to_string(serverPort()) + "\r\n"; }

TEST(Listen, RefusesBadPortsAndPortsInUse) {
  // A port is 16 bits, at most 65535, so 70000 must be refused and not cut down to some other
  // port.
  auto bad = listenLoopback(70000);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error.text, "invalid port 70000");
  EXPECT_FALSE(listenLoopback(-1).ok());

  // Port 0 asks the system for a free one; the port in the result is the one it chose.
  auto first = listenLoopback(0);
  ASSERT_TRUE(first.ok()) << first.error.text;
  EXPECT_GT(first.value().port, 0);
  // The first listener is still in scope and holds its port, so the second attempt must fail.
  auto second = listenLoopback(first.value().port);
  EXPECT_FALSE(second.ok());
  EXPECT_FALSE(second.error.text.empty());
}

TEST(Serve, AStalledClientHoldsUpNoOther) {
  ASSERT_NE(serverPort(), 0);
  Client stalled;
  // The header stops in the middle of a field, so the server can't answer this request yet.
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
  // A HEAD answer states the length of the body it leaves out. Reading 0 bytes of body means that
  // any sent by mistake would stay in pending and spoil the start of the next answer.
  const std::string head = client.readAnswer(0);
  EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_NE(head.find("\r\nContent-Length: 12\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;

  const std::string body = R"({"a":"<b>"})";
  client.send("POST /echo HTTP/1.1\r\n" + host() + "Content-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body);
  const std::string echo = client.readToEnd();
  EXPECT_EQ(echo.substr(0, 15), "HTTP/1.1 200 OK");  // nothing left over from the HEAD answer
  // The 11 bytes sent come back as 21, as < and > take six characters each when escaped, and the
  // line end makes 22.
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
    // 9 is the length of "HTTP/1.1 ", so the comparison covers the version, the code and the
    // reason.
    EXPECT_EQ(answer.substr(0, 9 + c.status.size()), "HTTP/1.1 " + c.status) << answer;
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer;
  }
}

TEST(Serve, AnswersExpectContinueBeforeTheBody) {
  ASSERT_NE(serverPort(), 0);
  Client client;
  client.send("POST /echo HTTP/1.1\r\n" + host() + "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  // The body goes out only after this read, so a server that waited for it first would leave both
  // sides waiting. The interim answer has no body, hence 0.
  EXPECT_EQ(client.readAnswer(0), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("{}");
  EXPECT_NE(client.readAnswer(3).find("\r\n\r\n{}\n"), std::string::npos);
}

TEST(Serve, AnOversizedBodyIsRefusedByTheHandlerAndTheConnectionClosed) {
  ASSERT_NE(serverPort(), 0);
  Client client;
  // 12 bytes more than the 1 MiB that readJSON accepts, and otherwise a valid object after its
  // leading spaces, so size is the only ground for refusal.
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
  // This is the echo handler's own message, so the handler was called although the body was too
  // large.
  EXPECT_EQ(answer.substr(answer.size() - 34), "{\"error\":\"That body is no good.\"}\n");
}

// Each is answered by the server itself and the connection closed; the server goes on.
TEST(Serve, HostileRequestsAreRefusedAndTheConnectionClosed) {
  ASSERT_NE(serverPort(), 0);
  const std::string chunkedEcho = "POST /echo HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n";
  // The chunk of size 0 ends the data and trailer fields follow; the blank line that would end
  // them never comes.
  std::string endlessTrailer = chunkedEcho + "0\r\n";
  while (endlessTrailer.size() < 200'000) endlessTrailer += "X-Trailer: 0123456789\r\n";
  // The status depends on what is wrong: 431 for header fields that are too large, 414 for a
  // target that is too long, even one of 10,000 bytes, and 400 for broken framing, an unsupported
  // transfer coding or a second Host.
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
    // Reads while the sender may still be writing, and joins it only afterwards: c.request and the
    // socket must outlive the thread.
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
      // No body byte is ever sent, so an answer of 400 proves that the server decided on the
      // header alone.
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
  // Both requests must be inside their handlers before the third is sent, or its answer would
  // prove nothing.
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
  // The request didn't ask for a close, so the empty read shows that the server ended the
  // connection itself without sending a byte.
  EXPECT_EQ(failing.readToEnd(), "");
  Client after;
  after.send("GET /hello HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  EXPECT_EQ(after.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

// A server of its own, with its own limits, on a thread of its own; it ends once every
// connection has.
class OwnServer {
 public:
  OwnServer(Limits limits, Gate* gate = nullptr)
      : site_(ioc_, routes(gate), "127.0.0.1:" + std::to_string(port()), testToken, limits) {
    // Queued before the thread starts, because run() returns at once when the context has no work.
    accept();
    runner_ = std::thread([this] { ioc_.run(); });
  }
  ~OwnServer() {
    // Runs on the server's thread, where the connections are handled. Closing the acceptor ends
    // the chain of accepts, and the loop goes on while closeOldestWaiting returns true.
    asio::post(ioc_, [this] {
      acceptor_.close();
      while (closeOldestWaiting(site_)) {
      }
    });
    // run() returns once no work is left, so a handler still held at a gate delays this; tests
    // release it first.
    runner_.join();
  }

  int port() const { return acceptor_.local_endpoint().port(); }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n"; }

  // Bytes held by the bodies being read, as the server's thread sees them.
  std::size_t bodyBytes() {
    std::promise<std::size_t> result;
    asio::post(ioc_, [&] { result.set_value(site_.bodyBytes); });
    return result.get_future().get();
  }
  // Waits until at least `bytes` are held.
  bool awaitBodyBytes(std::size_t bytes) {
    // 2000 tries with 5 ms between them allow about 10 s before giving up.
    for (int i = 0; i < 2000; ++i) {
      if (bodyBytes() >= bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  // Static, as the constructor calls it before site_ exists. gate may be null as long as no test
  // asks for /wait, the one route that uses it.
  static Handler routes(Gate* gate) {
    Router router;
    router.add("GET /hello", [](Response& response, const Request&) { writeOk(response); });
    router.add("POST /echo", [](Response& response, const Request& request) {
      Json body;
      if (!readJSON(request, body)) return writeErr(response, 400, "That body is no good.");
      writeJSON(response, body);
    });
    router.add("GET /wait", [gate](Response& response, const Request&) {
      gate->pass();
      writeOk(response);
    });
    return Handler(router);
  }

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      // Closing the acceptor completes the pending accept with an error, and not calling accept()
      // again lets the server's thread run out of work.
      if (ec) return;
      serveConnection(site_, std::move(socket));
      accept();
    });
  }

  // The order of these members matters: the acceptor needs the context, and site_ is built from
  // the port that the acceptor has already been given.
  asio::io_context ioc_;
  tcp::acceptor acceptor_{ioc_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  Site site_;
  std::thread runner_;
};

using std::chrono::milliseconds;

// Sends `head`, then `feed` one byte every `every`; what the server sent until it closed
// the connection, or nothing when it had not closed within 10 s.
std::optional<std::string> sendSlowly(int port, const std::string& head, const std::string& feed, milliseconds every) {
  Client client(port);
  client.send(head);
  // Shares the client's context, so the feeding goes on while readToEndWithin runs it.
  asio::steady_timer timer(client.ioc);
  std::size_t fed = 0;
  // A std::function so that the lambda can name itself: each write arms the timer for the next
  // byte. It refers to the locals here, which live until the reading is over.
  std::function<void()> next = [&] {
    if (fed == feed.size()) return;
    timer.expires_after(every);
    timer.async_wait([&](boost::system::error_code ec) {
      if (ec) return;
      boost::system::error_code ignored;
      asio::write(client.socket, asio::buffer(&feed[fed++], 1), ignored);
      // A failed write means the connection is gone, and stopping here leaves the context no work,
      // so the read can return before its 10 s are up.
      if (!ignored) next();
    });
  };
  next();
  return client.readToEndWithin();
}

// Each deadline on a server of its own, the other one left long: a test waits 10 s at
// most for the close.
TEST(Connections, ABodyThatStopsArrivingIsClosedUnanswered) {
  Limits shortPause;
  // A byte every 50 ms keeps well inside this, while a client that falls silent exceeds it.
  shortPause.bodyPause = milliseconds(400);
  OwnServer pauses(shortPause);
  Limits shortWhole;
  shortWhole.body = milliseconds(1'500);
  OwnServer wholes(shortWhole);
  // Each server has its own port, so the Host line must come from the server that the request goes
  // to.
  const auto echo = [](const OwnServer& server) { return "POST /echo HTTP/1.1\r\n" + server.host(); };
  // Exactly 20 bytes, to match the Content-Length of the request that trickles to its end.
  const std::string twenty = R"({"a":"0123456789ab"})";
  const struct {
    const char* name;
    const OwnServer& server;
    std::string head;
    std::string feed;    // a byte every 50 ms, well within any pause
    std::string answer;  // all the server sent before closing; for one served, how it begins
  } table[] = {
      {"a body that stops", pauses, echo(pauses) + "Content-Length: 100\r\n\r\n{\"a\":", "", ""},
      {"a chunked body that stops inside a chunk", pauses,
       echo(pauses) + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"a", "", ""},
      {"no body after the 100 Continue", pauses, echo(pauses) + "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n",
       "", "HTTP/1.1 100 Continue\r\n\r\n"},
      // 1 s, longer than a pause: served, as the pause counts from the last byte.
      {"a body that trickles to its end", pauses,
       echo(pauses) + "Content-Length: 20\r\nConnection: close\r\n\r\n", twenty, "HTTP/1.1 200 OK"},
      // 500 s of bytes: only the deadline of the whole body ends it.
      {"a body that trickles for ever", wholes, echo(wholes) + "Content-Length: 10000\r\n\r\n",
       std::string(10'000, ' '), ""},
  };
  std::vector<std::optional<std::string>> answers(std::size(table));
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    // All cases run at once, so the test takes as long as the slowest and not the sum. Each thread
    // writes only its own element of answers, which is read after the joins.
    clients.emplace_back([&, i] {
      answers[i] = sendSlowly(table[i].server.port(), table[i].head, table[i].feed, milliseconds(50));
    });
  }
  for (auto& c : clients) c.join();
  for (std::size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].name);
    ASSERT_TRUE(answers[i].has_value()) << "still open";
    const bool served = table[i].answer.starts_with("HTTP/1.1 200");
    // A served answer is compared by its beginning only, as its headers vary; the others must
    // match whole, so a closed connection has sent nothing beyond what is listed.
    EXPECT_EQ(served ? answers[i]->substr(0, table[i].answer.size()) : *answers[i], table[i].answer);
    if (served) {
      EXPECT_TRUE(answers[i]->ends_with("\r\n\r\n" + twenty + "\n")) << *answers[i];
    }
  }
}

// Sends the request whole, from a thread of its own (the server may answer first), and
// reads until the server closes.
std::string exchange(int port, const std::string& request) {
  Client client(port);
  std::thread sender([&] {
    boost::system::error_code ec;
    asio::write(client.socket, asio::buffer(request), ec);
  });
  std::string answer = client.readToEnd();
  sender.join();
  return answer;
}

// The wrapping takes 8 bytes, 6 before the x's and 2 after, so n must be at least 8; 60,000 gives
// 59,992 x's.
std::string jsonOfLength(std::size_t n) { return R"({"a":")" + std::string(n - 8, 'x') + "\"}"; }

// Frames the body as HTTP chunks: the size in hexadecimal, then the data. 60,000 bytes in chunks
// of 4,000 make 15, each headed "fa0". chunk must not be 0, or the loop would never advance.
std::string chunked(const std::string& body, std::size_t chunk) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string part = body.substr(at, chunk);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST(Connections, BodiesPastTheSharedBudgetAreRefusedWith503) {
  Limits limits;
  limits.bodyBudget = 100'000;
  OwnServer server(limits);
  const std::string echo = "POST /echo HTTP/1.1\r\n" + server.host() + "Connection: close\r\n";
  const auto sized = [&](std::size_t n) {
    return echo + "Content-Length: " + std::to_string(n) + "\r\n\r\n" + jsonOfLength(n);
  };

  // Holds 50,000 bytes of its 60,000 until the end of the test.
  Client holder(server.port());
  const std::string held = sized(60'000);
  holder.send(held.substr(0, held.size() - 10'000));
  // The holder's bytes must be counted before the other requests are sent, or they would find the
  // whole budget free.
  ASSERT_TRUE(server.awaitBodyBytes(50'000));

  // Of the 100,000 bytes 50,000 are held, so 50,000 are left: a body of 60,000 is refused whether
  // its length is declared or comes to light chunk by chunk, and one of 40,000 fits.
  const struct {
    const char* name;
    std::string request;
    std::string status;
  } table[] = {
      {"a declared length past what is left", sized(60'000), "503 Service Unavailable"},
      {"a chunked body that grows past it",
       echo + "Transfer-Encoding: chunked\r\n\r\n" + chunked(jsonOfLength(60'000), 4'000), "503 Service Unavailable"},
      {"a body within what is left", sized(40'000), "200 OK"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const std::string answer = exchange(server.port(), c.request);
    EXPECT_EQ(answer.substr(0, 9 + c.status.size()), "HTTP/1.1 " + c.status) << answer.substr(0, 200);
    if (c.status.starts_with("503")) {
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
    }
  }
  EXPECT_EQ(server.bodyBytes(), 50'000u);  // what the refused and the served held is given back

  holder.send(held.substr(held.size() - 10'000));
  EXPECT_EQ(holder.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(server.bodyBytes(), 0u);
  // The same size that was refused above is served now that the holder has finished.
  EXPECT_EQ(exchange(server.port(), sized(60'000)).substr(0, 15), "HTTP/1.1 200 OK");
}

// Past the bound of open connections, a new one closes the one waiting longest on its
// client; one that sent the token goes after every other, one being served never.
TEST(Connections, MakingRoomClosesTheLongestWaitingAndThoseWithTheTokenLast) {
  Limits limits;
  limits.maxOpen = 4;
  // Declared before the server so that it is destroyed after it; the handler of /wait keeps its
  // address.
  Gate gate;
  OwnServer server(limits, &gate);
  const std::string hello = "GET /hello HTTP/1.1\r\n" + server.host();
  auto answered = [](Client& c) { return c.readAnswer(12).substr(0, 15) == "HTTP/1.1 200 OK"; };

  // Opened first, so by age alone it would be the first to go; only the token keeps it open.
  Client withToken(server.port());
  withToken.send(hello + "X-Token: " + testToken + "\r\n\r\n");
  ASSERT_TRUE(answered(withToken));
  Client served(server.port());
  served.send("GET /wait HTTP/1.1\r\n" + server.host() + "Connection: close\r\n\r\n");
  ASSERT_TRUE(gate.awaitWaiting(1));
  Client stalled(server.port());
  stalled.send("POST /echo HTTP/1.1\r\n" + server.host() + "Content-Length: 100\r\n\r\n{");
  // Each client is seen to have reached its state before the next one connects, which fixes the
  // order of waiting: the stalled one first, then the idle one.
  ASSERT_TRUE(server.awaitBodyBytes(1));
  Client idle(server.port());
  idle.send(hello + "\r\n");
  ASSERT_TRUE(answered(idle));

  // A Client can't be moved, as its io_context can't, so the vector holds pointers.
  std::vector<std::unique_ptr<Client>> newcomers;
  // Four connections are open already, so each newcomer costs one: the first closes stalled, the
  // second idle, and the third newcomers[0], by then the longest waiting without the token.
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(std::make_unique<Client>(server.port()));
    newcomers.back()->send(hello + "\r\n");
    EXPECT_TRUE(answered(*newcomers.back())) << i;
  }
  // An empty string means closed with nothing more sent; a connection still open after 10 s would
  // give nullopt and fail.
  EXPECT_EQ(stalled.readToEndWithin(), "");
  EXPECT_EQ(idle.readToEndWithin(), "");
  EXPECT_EQ(newcomers[0]->readToEndWithin(), "");
  for (int i : {1, 2}) {
    newcomers[i]->send(hello + "\r\n");
    EXPECT_TRUE(answered(*newcomers[i])) << i;
  }
  withToken.send(hello + "\r\n");  // still open
  EXPECT_TRUE(answered(withToken));
  gate.release();
  // It had been in its handler throughout, so making room passed it over and its answer still
  // arrives.
  EXPECT_EQ(served.readToEnd().substr(0, 15), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace service
