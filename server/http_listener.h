#pragma once
// The account service's HTTP listener (Boost.Beast), on an io_context of its
// own, so hashing a password never holds up the game loop.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>

namespace quill::sim {
class WorldSimLog;
}

namespace quill::server {

class AccountService;

// Open connections at once: each holds a buffer of up to a request's bounds
// and a coroutine. One address may hold far fewer than all of them, and
// fewer still once the listener is half full, so a few peers holding slow
// connections cannot fill it; a connection past a cap is answered 503 with
// a Retry-After and closed.
struct HttpLimits {
  std::size_t maxConnections = 1024;
  std::size_t maxPerAddress = 64;
  std::size_t crowdedPerAddress = 16;
  int retryAfterSeconds = 5;
};

class HttpListener {
 public:
  // Binds at once; throws boost::system::system_error when it cannot.
  HttpListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at, AccountService& service,
               sim::WorldSimLog& log, HttpLimits limits = {});
  ~HttpListener();
  [[nodiscard]] std::uint16_t port() const;
  void close();

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace quill::server
