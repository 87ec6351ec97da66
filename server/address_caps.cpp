/*
 * Counts a listener's open connections, in total and by peer key, and turns refused ones away. The
 * key from keyOf goes to admit, and the same key must reach release once for each admitted
 * connection, or the counts drift. There is no lock here, so callers must keep calls on one
 * AddressCaps from overlapping.
 */
#include "server/address_caps.h"

#include <algorithm>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

namespace quill::server {

std::string AddressCaps::keyOf(const boost::asio::ip::address& a) {
  namespace ip = boost::asio::ip;
  if (!a.is_v6()) return a.to_string();
  const ip::address_v6 v6 = a.to_v6();
  if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
  ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return ip::address_v6(bytes).to_string() + "/64";
}

std::string_view AddressCaps::capReached(const std::string& key) const {
  if (_open >= _caps.maxConnections) return "total";
  // With the default caps a listener is crowded from 512 open connections: a peer holding 20 is
  // then refused (20 >= 16), though at 511 it would be let in (20 < 64).
  const bool crowded = _open * 2 >= _caps.maxConnections;
  const auto it = _byAddress.find(key);
  const std::size_t fromThere = it == _byAddress.end() ? 0 : it->second;
  if (fromThere >= (crowded ? _caps.crowdedPerAddress : _caps.maxPerAddress)) {
    return crowded ? "per address crowded" : "per address";
  }
  return {};
}

bool AddressCaps::admit(const std::string& key) {
  if (!capReached(key).empty()) return false;
  ++_open;
  const auto it = _byAddress.find(key);
  if (it == _byAddress.end()) {
    _byAddress.emplace(key, 1);
  } else {
    ++it->second;
  }
  return true;
}

void AddressCaps::release(const std::string& key) {
  const auto it = _byAddress.find(key);
  // An unknown key changes nothing, so _open stays the sum of the per-key counts.
  if (it == _byAddress.end()) return;
  --_open;
  if (--it->second == 0) _byAddress.erase(it);
}

boost::asio::awaitable<void> closeAfterAnswer(boost::beast::tcp_stream& stream) {
  namespace asio = boost::asio;
  boost::system::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  // Set once, so the second covers all the reads together and a peer that keeps sending cannot
  // stretch it.
  stream.expires_after(std::chrono::seconds(1));
  char sink[1024];
  while (!ec) {
    (void)co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
  }
}

void answerAndCloseNow(boost::asio::ip::tcp::socket& socket, std::string_view answer) {
  namespace asio = boost::asio;
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  std::size_t sent = 0;
  while (!ec && sent < answer.size()) sent += socket.write_some(asio::buffer(answer.substr(sent)), ec);
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  // Bounded: a peer that keeps sending cannot hold the accept loop here.
  char sink[4096];
  // An error from the write or the shutdown must not skip the drain.
  ec = {};
  for (int i = 0; i < 16 && !ec; ++i) (void)socket.read_some(asio::buffer(sink), ec);
  socket.close(ec);
}

}  // namespace quill::server
