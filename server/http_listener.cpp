#include "server/http_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/account_service.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

asio::awaitable<void> serve(tcp::socket socket, AccountService& service) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  const auto remote = beast::get_lowest_layer(stream).socket().remote_endpoint(ec);
  const std::string address = ec ? std::string("unknown") : remote.address().to_string();
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxBodyBytes);
    parser.header_limit(16 * 1024);
    stream.expires_after(std::chrono::seconds(30));
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    const auto& req = parser.get();
    const std::string_view target(req.target().data(), req.target().size());
    const std::size_t q = target.find('?');
    HttpRequestView view{std::string(req.method_string()),
                         std::string(target.substr(0, q)),
                         q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1)),
                         std::string(req[http::field::authorization]),
                         req.body(),
                         address};
    const HttpReply r = service.handle(view);
    http::response<http::string_body> res{static_cast<http::status>(r.status), req.version()};
    res.set(http::field::server, "quillmoor-server");
    if (r.status != 204) {
      res.set(http::field::content_type, "application/json; charset=utf-8");
      res.body() = r.body;
    }
    for (const auto& [k, v] : r.headers) res.set(k, v);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !res.keep_alive()) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace

struct HttpListener::State : std::enable_shared_from_this<HttpListener::State> {
  asio::io_context& io;
  tcp::acceptor acceptor;
  AccountService& service;
  sim::WorldSimLog& log;
  bool closed = false;

  State(asio::io_context& i, const tcp::endpoint& at, AccountService& s, sim::WorldSimLog& l)
      : io(i), acceptor(i), service(s), log(l) {
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  }

  asio::awaitable<void> acceptLoop() {
    auto self = shared_from_this();
    while (!closed) {
      boost::system::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (closed) break;
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      asio::co_spawn(io, serve(std::move(socket), service), asio::detached);
    }
  }
};

HttpListener::HttpListener(asio::io_context& io, const tcp::endpoint& at, AccountService& service,
                           sim::WorldSimLog& log)
    : _state(std::make_shared<State>(io, at, service, log)) {
  asio::co_spawn(io, _state->acceptLoop(), asio::detached);
}

HttpListener::~HttpListener() { close(); }

std::uint16_t HttpListener::port() const { return _state->acceptor.local_endpoint().port(); }

void HttpListener::close() {
  if (_state->closed) return;
  _state->closed = true;
  boost::system::error_code ec;
  _state->acceptor.close(ec);
}

}  // namespace quill::server
