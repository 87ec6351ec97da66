#pragma once
// How many connections a listener holds at once, and how many of them one
// peer may hold: far fewer than all, and fewer still once the listener is
// half full, so a few peers holding idle connections cannot fill it and
// there is always room for someone else. The account service and the game
// ports count their connections with it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace quill::server {

struct ConnectionCaps {
  std::size_t maxConnections = 1024;
  std::size_t maxPerAddress = 64;
  std::size_t crowdedPerAddress = 16;
};

class AddressCaps {
 public:
  explicit AddressCaps(ConnectionCaps caps) : _caps(caps) {}

  // Who a peer is for the caps: an IPv4 address (also when it comes mapped
  // into IPv6), or an IPv6 address's /64, which one subscriber usually holds whole.
  [[nodiscard]] static std::string keyOf(const boost::asio::ip::address& address);

  // Counts a connection from `key` in; false, counting nothing, when the
  // listener or that peer already holds all it may.
  [[nodiscard]] bool admit(const std::string& key);
  // Which cap keeps `key` out now, for the log: "total" when the listener
  // is full, "per address" past a peer's share, "per address crowded" past
  // the smaller share of a half-full listener, or none when it would be let in.
  [[nodiscard]] std::string_view capReached(const std::string& key) const;
  // The connection admitted for `key` has ended.
  void release(const std::string& key);

  [[nodiscard]] std::size_t open() const { return _open; }

 private:
  ConnectionCaps _caps;
  std::size_t _open = 0;
  std::map<std::string, std::size_t> _byAddress;
};

// Ends a connection refused past the caps once its answer is written. What
// the peer sent meanwhile is read and dropped until it closes (or a second
// passes): closing on unread bytes would reset the connection and could take
// the answer with it.
[[nodiscard]] boost::asio::awaitable<void> closeAfterAnswer(boost::beast::tcp_stream& stream);

// Answers a refused connection and closes it now, waiting for nothing: for
// when too many refusals are already lingering. A fresh socket's send buffer
// takes the short answer whole; what the peer sent so far is read and
// dropped first, so the close does not reset the connection and take the
// answer with it.
void answerAndCloseNow(boost::asio::ip::tcp::socket& socket, std::string_view answer);

}  // namespace quill::server
