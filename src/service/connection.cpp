#include "service/connection.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "service/routing.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Beast cannot hold a header field of 64 KiB or more; below that a header block of
// this size still passes every request a browser makes.
constexpr std::uint32_t maxHeader = 48 << 10;
constexpr std::size_t maxTarget = 8 << 10;
// Room for the header block and one read past it; chunk lines and trailers must fit.
constexpr std::size_t maxBuffered = maxHeader + (16 << 10);
constexpr auto headerTimeout = std::chrono::seconds(10);
constexpr auto lingerTime = std::chrono::milliseconds(500);
constexpr std::string_view continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// The body grows with what arrives, never with what the header declares.
using Body = http::basic_dynamic_body<beast::flat_buffer>;
using Parser = http::request_parser<Body>;
using Answer = http::response<http::string_body>;

std::string text(beast::string_view s) { return std::string(s.data(), s.size()); }

std::string statusText(int status) {
  return std::to_string(status) + " " + text(http::obsolete_reason(static_cast<http::status>(status)));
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

// Faults of a header that parsed: two Hosts, a body framed other than by a final
// "chunked", a target too long. 0 when none.
int headerFaultStatus(const Parser& parser) {
  const auto& header = parser.get();
  if (header.count(http::field::host) > 1) return 400;
  if (header.count(http::field::transfer_encoding) > 0 && !parser.chunked()) return 400;
  if (header.target().size() > maxTarget) return 414;
  return 0;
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

Answer toAnswer(Response& response, bool head, bool keepAlive) {
  Answer out{static_cast<http::status>(response.status), 11};
  for (const auto& [name, value] : response.headers) out.insert(name, value);
  out.content_length(response.body.size());
  if (!head) out.body() = std::move(response.body);
  out.keep_alive(keepAlive);
  return out;
}

}  // namespace

// One connection. Every member function runs on the site's context thread; a failure
// thrown in one ends this connection and no other.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Site& site, tcp::socket socket) : site_(site), stream_(std::move(socket)) {}

  void start() { readHeader(); }  // the header time-out runs from the accept

  // Pending operations end at once, and with them the connection.
  void close() {
    if (idleEntry_) site_.idle.erase(*idleEntry_);
    idleEntry_.reset();
    beast::error_code ec;
    stream_.socket().close(ec);
  }

 private:
  // Wraps a completion handler: it keeps the connection alive, and a failure it throws
  // closes the connection.
  template <class F>
  auto step(F f) {
    return [self = shared_from_this(), f = std::move(f)](auto&&... args) mutable {
      try {
        f(std::forward<decltype(args)>(args)...);
      } catch (const std::exception&) {
        self->close();
      }
    };
  }

  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();  // the next request came with the last
    // A kept-alive connection may wait for as long as the client likes, holding no
    // buffer; the header time-out starts with the next request's first bytes.
    buffer_.shrink_to_fit();
    site_.idle.push_back(this);
    idleEntry_ = std::prev(site_.idle.end());
    if (site_.idle.size() > site_.maxIdle) closeOldestIdle(site_);
    stream_.socket().async_wait(tcp::socket::wait_read, step([this](beast::error_code ec) {
      if (idleEntry_) site_.idle.erase(*idleEntry_);
      idleEntry_.reset();
      if (!ec) readHeader();
    }));
  }

  void readHeader() {
    parser_.emplace();
    parser_->header_limit(maxHeader);
    parser_->body_limit(maxBodyBytes);
    tooLarge_ = false;
    stream_.expires_after(headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_, step([this](beast::error_code ec, std::size_t) {
      stream_.expires_never();
      onHeader(ec);
    }));
  }

  void onHeader(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      tooLarge_ = true;  // the declared length; none of the body is read
    } else if (ec) {
      if (int status = readFailureStatus(ec, *parser_)) refuse(status);
      return;
    }
    if (int status = headerFaultStatus(*parser_)) return refuse(status);
    // A request for another Host is answered (by the root's own check) unread.
    wrongHost_ = parser_->get()[http::field::host] != site_.host;
    if (wrongHost_ || tooLarge_ || parser_->is_done()) return handle();
    if (!beast::iequals(parser_->get()[http::field::expect], "100-continue")) return readBody();
    asio::async_write(stream_, asio::buffer(continueLine), step([this](beast::error_code e, std::size_t) {
      if (!e) readBody();
    }));
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, step([this](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) {
        tooLarge_ = true;
      } else if (ec) {
        if (readFailureStatus(ec, *parser_)) refuse(400);
        return;
      }
      handle();
    }));
  }

  // The handler runs on a worker, so that it may block; its answer is written here.
  void handle() {
    auto message = parser_->release();
    parser_.reset();
    const bool bodyUnread = wrongHost_ || tooLarge_;
    keepAlive_ = message.keep_alive() && !bodyUnread;
    lingerAfter_ = bodyUnread;
    auto request = std::make_shared<Request>(toRequest(message));
    request->bodyTooLarge = tooLarge_;
    auto self = shared_from_this();
    const bool posted = site_.workers.post([self, request] {
      auto response = std::make_shared<Response>();
      bool answered = true;
      try {
        self->site_.root(*response, *request);
      } catch (const std::exception&) {
        answered = false;  // a handler that failed this way ends its connection unanswered
      }
      asio::post(self->site_.ioc, self->step([self, request, response, answered] {
        if (!answered) return self->close();
        self->write(toAnswer(*response, request->method == "HEAD", self->keepAlive_));
      }));
    });
    if (!posted) close();
  }

  void write(Answer answer) {
    answer_.emplace(std::move(answer));
    http::async_write(stream_, *answer_, step([this](beast::error_code ec, std::size_t) {
      answer_.reset();
      if (ec) return;
      if (keepAlive_) return awaitRequest();
      if (lingerAfter_) return lingerClose();
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }));
  }

  // Answers a request the server itself refuses, then closes.
  void refuse(int status) {
    Response response;
    writeText(response, status, statusText(status));
    keepAlive_ = false;
    lingerAfter_ = true;
    write(toAnswer(response, false, false));
  }

  // After answering a request whose body was left unread: stop sending and take in what
  // the client still sends for a moment, so that closing does not reset the connection
  // before the client has read the answer.
  void lingerClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(lingerTime);
    sink_ = std::make_unique<std::array<char, 4096>>();
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(*sink_), step([this](beast::error_code ec, std::size_t) {
      if (!ec) drain();
    }));
  }

  Site& site_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{maxBuffered};
  std::optional<Parser> parser_;
  std::optional<Answer> answer_;
  std::optional<std::list<Connection*>::iterator> idleEntry_;
  std::unique_ptr<std::array<char, 4096>> sink_;
  bool tooLarge_ = false;
  bool wrongHost_ = false;
  bool keepAlive_ = false;
  bool lingerAfter_ = false;
};

Site::Site(asio::io_context& context, Handler rootHandler, std::string listenHost, std::size_t idleLimit)
    : ioc(context), root(std::move(rootHandler)), host(std::move(listenHost)), maxIdle(idleLimit) {}

void serveConnection(Site& site, tcp::socket socket) {
  auto connection = std::make_shared<Connection>(site, std::move(socket));
  connection->start();
}

bool closeOldestIdle(Site& site) {
  if (site.idle.empty()) return false;
  site.idle.front()->close();
  return true;
}

}  // namespace service
