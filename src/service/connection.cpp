#include "service/connection.h"

#include <array>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <exception>
#include <functional>

#include "service/routing.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Beast cannot hold a header field of 64 KiB or more; below that a header block of
// this size still passes every request a browser makes.
constexpr std::uint32_t maxHeader = 48 << 10;
constexpr std::size_t maxTarget = 8 << 10;
// Room for the header block and one read past it; chunk lines and trailers must fit.
constexpr std::size_t maxBuffered = maxHeader + (16 << 10);
constexpr auto headerTimeout = std::chrono::seconds(10);
constexpr auto lingerTime = std::chrono::milliseconds(500);

// The body grows with what arrives, never with what the header declares.
using Body = http::basic_dynamic_body<beast::flat_buffer>;
using Parser = http::request_parser<Body>;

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
  c.stream.socket().wait(asio::socket_base::wait_read, ec);
  return !ec;
}

void sendContinue(Connection& c, const Parser& parser) {
  if (parser.is_done() || !beast::iequals(parser.get()[http::field::expect], "100-continue")) return;
  beast::error_code ec;
  asio::write(c.stream, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
}

// Reads the body until it ends or passes the cap (then `tooLarge`).
beast::error_code readBody(Connection& c, beast::flat_buffer& buffer, Parser& parser, bool& tooLarge) {
  while (!parser.is_done()) {
    beast::error_code ec;
    http::read_some(c.stream, buffer, parser, ec);
    if (ec == http::error::body_limit) {
      tooLarge = true;
      return {};
    }
    if (ec) return ec;
  }
  return {};
}

Request toRequest(http::request<Body>& message) {
  Request out;
  out.method = text(message.method_string());
  const std::string target = text(message.target());
  const std::size_t q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) out.query = target.substr(q + 1);
  for (const auto& field : message) out.headers.emplace_back(text(field.name_string()), text(field.value()));
  out.body = beast::buffers_to_string(message.body().data());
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

// What a failed read is answered with; 0 for a connection that merely ended.
int readFailureStatus(beast::error_code ec, const Parser& parser) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    // The target is known once the request line has been read whole.
    return parser.get().target().empty() ? 414 : 431;
  }
  const auto& httpErrors = http::make_error_code(http::error::bad_target).category();
  if (ec.category() != httpErrors || ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  return 400;
}

std::string statusText(int status) {
  return std::to_string(status) + " " + text(http::obsolete_reason(static_cast<http::status>(status)));
}

// Faults of a header that parsed: two Hosts, a body framed other than by a final
// "chunked", a target too long. 0 when none.
int headerFaultStatus(const Parser& parser) {
  const auto& header = parser.get();
  if (header.count(http::field::host) > 1) return 400;
  if (header.count(http::field::transfer_encoding) > 0 && !parser.chunked()) return 400;
  if (header.target().size() > maxTarget) return 414;
  return 0;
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

// Answers a request the server itself refuses, then closes.
void refuse(Connection& c, int status) {
  Response response;
  writeText(response, status, statusText(status));
  if (writeResponse(c, response, false, false)) lingerClose(c);
}

void serveRequests(Connection& c, const Handler& root, const std::string& host) {
  beast::flat_buffer buffer(maxBuffered);
  for (bool first = true;; first = false) {
    if (!first && !awaitNextRequest(c, buffer)) return;
    Parser parser;
    parser.header_limit(maxHeader);
    parser.body_limit(maxBodyBytes);
    bool tooLarge = false;
    if (beast::error_code ec = readHeader(c, buffer, parser); ec == http::error::body_limit) {
      tooLarge = true;  // the declared length; none of the body is read
    } else if (ec) {
      if (int status = readFailureStatus(ec, parser)) refuse(c, status);
      return;
    }
    if (int status = headerFaultStatus(parser)) {
      refuse(c, status);
      return;
    }
    // A request for another Host is answered (by the root's own check) unread.
    const bool wrongHost = parser.get()[http::field::host] != host;
    if (!wrongHost && !tooLarge) {
      sendContinue(c, parser);
      if (beast::error_code ec = readBody(c, buffer, parser, tooLarge)) {
        if (readFailureStatus(ec, parser)) refuse(c, 400);
        return;
      }
    }
    auto message = parser.release();
    const bool bodyUnread = wrongHost || tooLarge;
    const bool keepAlive = message.keep_alive() && !bodyUnread;
    Request request = toRequest(message);
    request.bodyTooLarge = tooLarge;
    Response response;
    root(response, request);
    if (!writeResponse(c, response, request.method == "HEAD", keepAlive)) return;
    if (!keepAlive) {
      if (bodyUnread) lingerClose(c);
      return;
    }
  }
}

}  // namespace

void serveConnection(Connection& c, const Handler& root, const std::string& host) {
  try {
    serveRequests(c, root, host);
  } catch (const std::exception&) {
    // A handler, the parser or the answer failed this way: the connection ends
    // unanswered, the program goes on.
  }
}

}  // namespace service
