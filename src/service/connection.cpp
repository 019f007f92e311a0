#include "service/connection.h"

#include <array>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>

#include "service/routing.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::uint32_t maxHeader = 1 << 20;
constexpr auto headerTimeout = std::chrono::seconds(10);
constexpr auto lingerTime = std::chrono::milliseconds(500);

using Parser = http::request_parser<http::string_body>;

std::string text(beast::string_view s) { return std::string(s.data(), s.size()); }

// Runs the connection's context until its pending operations have finished.
void runPending(Connection& c) {
  c.ioc.run();
  c.ioc.restart();
}

beast::error_code readHeader(Connection& c, beast::flat_buffer& buffer, Parser& parser) {
  beast::error_code result;
  c.stream.expires_after(headerTimeout);
  http::async_read_header(c.stream, buffer, parser, [&](beast::error_code ec, std::size_t) { result = ec; });
  runPending(c);
  c.stream.expires_never();
  return result;
}

// A kept-alive connection may stay idle for as long as the client likes; the header
// time-out starts with the first bytes of the next request.
bool awaitNextRequest(Connection& c, beast::flat_buffer& buffer) {
  if (buffer.size() > 0) return true;
  beast::error_code ec;
  std::size_t n = c.stream.socket().read_some(buffer.prepare(4096), ec);
  buffer.commit(n);
  return !ec;
}

void sendContinue(Connection& c, const Parser& parser) {
  if (parser.is_done() || !beast::iequals(parser.get()[http::field::expect], "100-continue")) return;
  beast::error_code ec;
  asio::write(c.stream, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
}

// Reads the body until it ends or passes the cap; false when the connection failed.
bool readBody(Connection& c, beast::flat_buffer& buffer, Parser& parser, bool& tooLarge) {
  while (!parser.is_done()) {
    beast::error_code ec;
    http::read_some(c.stream, buffer, parser, ec);
    if (ec) return false;
    if (parser.get().body().size() > maxBodyBytes) {
      tooLarge = true;
      return true;
    }
  }
  return true;
}

Request toRequest(http::request<http::string_body>& message) {
  Request out;
  out.method = text(message.method_string());
  const std::string target = text(message.target());
  const std::size_t q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) out.query = target.substr(q + 1);
  for (const auto& field : message) out.headers.emplace_back(text(field.name_string()), text(field.value()));
  out.body = std::move(message.body());
  return out;
}

bool writeResponse(Connection& c, Response& response, bool head, bool keepAlive) {
  http::response<http::string_body> out{static_cast<http::status>(response.status), 11};
  for (const auto& [name, value] : response.headers) out.insert(name, value);
  out.content_length(response.body.size());
  if (!head) out.body() = std::move(response.body);
  out.keep_alive(keepAlive);
  beast::error_code ec;
  http::write(c.stream, out, ec);
  return !ec;
}

// A request the parser rejected (not a connection that merely ended) gets a 400.
void answerMalformed(Connection& c, beast::error_code ec) {
  const auto& httpErrors = http::make_error_code(http::error::bad_target).category();
  if (ec.category() != httpErrors || ec == http::error::end_of_stream || ec == http::error::partial_message) return;
  Response response;
  writeText(response, 400, "400 Bad Request");
  writeResponse(c, response, false, false);
}

// Used after answering a request whose body was left unread: stop sending and take in
// what the client still sends for a moment, so that closing does not reset the
// connection before the client has read the answer.
void lingerClose(Connection& c) {
  beast::error_code ec;
  c.stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  c.stream.expires_after(lingerTime);
  std::array<char, 16384> sink;
  std::function<void(beast::error_code, std::size_t)> drain = [&](beast::error_code e, std::size_t) {
    if (!e) c.stream.async_read_some(asio::buffer(sink), drain);
  };
  drain({}, 0);
  runPending(c);
}

}  // namespace

void serveConnection(Connection& c, const Handler& root) {
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    if (!first && !awaitNextRequest(c, buffer)) return;
    Parser parser;
    parser.header_limit(maxHeader);
    // The cap is applied after reading; boost::none would be the way to lift the
    // parser's own limit, but Beast 1.74 then refuses every body.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (beast::error_code ec = readHeader(c, buffer, parser)) {
      answerMalformed(c, ec);
      return;
    }
    sendContinue(c, parser);
    bool tooLarge = false;
    if (!readBody(c, buffer, parser, tooLarge)) return;
    auto message = parser.release();
    const bool keepAlive = message.keep_alive() && !tooLarge;
    Request request = toRequest(message);
    request.bodyTooLarge = tooLarge;
    Response response;
    try {
      root(response, request);
    } catch (const std::exception&) {
      return;  // a handler that failed this way ends its connection unanswered
    }
    if (!writeResponse(c, response, request.method == "HEAD", keepAlive)) return;
    if (!keepAlive) {
      if (tooLarge) lingerClose(c);
      return;
    }
  }
}

}  // namespace service
