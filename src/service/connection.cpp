#include "service/connection.h"

#include <algorithm>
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

#include "service/access.h"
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
// Room in the read buffer for a body: a mebibyte then takes 64 reads rather than 2,048.
constexpr std::size_t bodyReadRoom = 16 << 10;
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

// One connection. Every member function runs on the site's context thread, and so does
// its destructor; a failure thrown in one ends this connection and no other.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Site& site, tcp::socket socket) : site_(site), stream_(std::move(socket)) { ++site_.open; }
  ~Connection() { close(); }

  void start() { readHeader(); }  // the header time-out runs from the accept

  // Pending operations end at once, and with them the connection.
  void close() {
    leaveWaiting();
    uncountBody();  // the parser itself may still be in a pending read's hands
    if (open_) --site_.open;
    open_ = false;
    beast::error_code ec;
    stream_.socket().close(ec);
  }

 private:
  // Wraps a completion handler: it keeps the connection alive, and a failure it throws
  // closes the connection.
  template <class F>
  static auto stepOf(std::shared_ptr<Connection> self, F f) {
    return [self = std::move(self), f = std::move(f)](auto&&... args) mutable {
      try {
        f(std::forward<decltype(args)>(args)...);
      } catch (const std::exception&) {
        self->close();
      }
    };
  }
  template <class F>
  auto step(F f) {
    return stepOf(shared_from_this(), std::move(f));
  }

  // Joins the end of the waiting list of its kind, leaving its old place. Not once
  // closed: a completion queued before the close may still run.
  void enterWaiting() {
    leaveWaiting();
    if (!open_) return;
    waitList_ = &site_.waiting[trusted_ ? 1 : 0];
    waitEntry_ = waitList_->insert(waitList_->end(), this);
  }
  void leaveWaiting() {
    if (waitList_) waitList_->erase(waitEntry_);
    waitList_ = nullptr;
  }

  // Counts the body read so far against the site's budget; false past it.
  bool countBody() {
    const std::size_t now = parser_->get().body().size();
    site_.bodyBytes += now - held_;
    held_ = now;
    return site_.bodyBytes <= site_.limits.bodyBudget;
  }
  void uncountBody() {
    site_.bodyBytes -= held_;
    held_ = 0;
  }
  void dropBody() {
    parser_.reset();
    uncountBody();
  }

  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();  // the next request came with the last
    // A kept-alive connection may wait for as long as the client likes, holding no
    // buffer; the header time-out starts with the next request's first bytes.
    buffer_.shrink_to_fit();
    enterWaiting();
    stream_.socket().async_wait(tcp::socket::wait_read, step([this](beast::error_code ec) {
      if (!ec) readHeader();
    }));
  }

  void readHeader() {
    enterWaiting();
    parser_.emplace();
    parser_->header_limit(maxHeader);
    parser_->body_limit(maxBodyBytes);
    tooLarge_ = false;
    stream_.expires_after(site_.limits.header);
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
    const auto& header = parser_->get();
    // A request for another Host is answered (by the root's own check) unread.
    wrongHost_ = header[http::field::host] != site_.host;
    if (!wrongHost_ && !site_.token.empty() && tokenEquals(text(header["X-Token"]), site_.token)) trusted_ = true;
    if (wrongHost_ || tooLarge_ || parser_->is_done()) return handle();
    const auto declared = parser_->content_length();
    if (declared && site_.bodyBytes + *declared > site_.limits.bodyBudget) return refuse(503);
    buffer_.reserve(bodyReadRoom);
    bodyDeadline_ = std::chrono::steady_clock::now() + site_.limits.body;
    enterWaiting();  // among those that sent the token, when it came with this header
    if (!beast::iequals(header[http::field::expect], "100-continue")) return readBody();
    expireBody();
    asio::async_write(stream_, asio::buffer(continueLine), step([this](beast::error_code e, std::size_t) {
      if (!e) readBody();
    }));
  }

  // The next read of the body must bring bytes soon, and before the body's deadline.
  void expireBody() {
    stream_.expires_at(std::min(std::chrono::steady_clock::now() + site_.limits.bodyPause, bodyDeadline_));
  }

  void readBody() {
    expireBody();
    http::async_read_some(stream_, buffer_, *parser_, step([this](beast::error_code ec, std::size_t) {
      stream_.expires_never();
      if (ec == http::error::body_limit) {
        tooLarge_ = true;
      } else if (ec) {
        if (readFailureStatus(ec, *parser_)) refuse(400);
        return;
      } else if (!countBody()) {
        return refuse(503);
      } else if (!parser_->is_done()) {
        return readBody();
      }
      handle();
    }));
  }

  // The handler runs on a worker, so that it may block; its answer is written here.
  void handle() {
    leaveWaiting();
    auto message = parser_->release();
    dropBody();
    const bool bodyUnread = wrongHost_ || tooLarge_;
    keepAlive_ = message.keep_alive() && !bodyUnread;
    lingerAfter_ = bodyUnread;
    auto request = std::make_shared<Request>(toRequest(message));
    request->bodyTooLarge = tooLarge_;
    const bool posted = site_.workers.post([self = shared_from_this(), request]() mutable {
      auto response = std::make_shared<Response>();
      bool answered = true;
      try {
        self->site_.root(*response, *request);
      } catch (const std::exception&) {
        answered = false;  // a handler that failed this way ends its connection unanswered
      }
      // The worker keeps no reference, so that the connection ends on the context's thread.
      Connection* c = self.get();
      asio::post(c->site_.ioc, stepOf(std::move(self), [c, request, response, answered] {
        if (!answered) return c->close();
        c->write(toAnswer(*response, request->method == "HEAD", c->keepAlive_));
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
    leaveWaiting();
    dropBody();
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
    enterWaiting();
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
  std::list<Connection*>* waitList_ = nullptr;  // the list that holds waitEntry_, if any
  std::list<Connection*>::iterator waitEntry_;
  std::unique_ptr<std::array<char, 4096>> sink_;
  std::chrono::steady_clock::time_point bodyDeadline_;
  std::size_t held_ = 0;  // of the body, counted in the site's bodyBytes
  bool open_ = true;
  bool trusted_ = false;  // has sent the token with the right Host
  bool tooLarge_ = false;
  bool wrongHost_ = false;
  bool keepAlive_ = false;
  bool lingerAfter_ = false;
};

Site::Site(asio::io_context& context, Handler rootHandler, std::string listenHost, std::string accessToken,
           Limits siteLimits)
    : ioc(context),
      root(std::move(rootHandler)),
      host(std::move(listenHost)),
      token(std::move(accessToken)),
      limits(siteLimits) {}

void serveConnection(Site& site, tcp::socket socket) {
  if (site.open >= site.limits.maxOpen) closeOldestWaiting(site);
  auto connection = std::make_shared<Connection>(site, std::move(socket));
  connection->start();
}

bool closeOldestWaiting(Site& site) {
  for (auto& list : site.waiting) {
    if (list.empty()) continue;
    list.front()->close();
    return true;
  }
  return false;
}

}  // namespace service
