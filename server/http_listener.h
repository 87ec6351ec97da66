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

class HttpListener {
 public:
  // Binds at once; throws boost::system::system_error when it cannot.
  HttpListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at, AccountService& service,
               sim::WorldSimLog& log);
  ~HttpListener();
  [[nodiscard]] std::uint16_t port() const;
  void close();

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace quill::server
